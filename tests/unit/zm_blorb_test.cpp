// Blorb containers and story metadata: the story, the iFiction record and
// the cover picture found by the resource index; damaged containers are
// refused with a reason; IFIDs follow the Treaty of Babel.
#include "zmachine/zm_blorb.h"
#include "zm_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// IFF lengths and every Blorb index field are big-endian, so values are written high byte first.
void put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8_t(v >> shift));
}

// A chunk with a null `usage` is stored but left out of the resource index. `number` is its
// resource number there.
struct chunk { const char* id; std::vector<uint8_t> data; const char* usage; uint32_t number; };

// A Blorb of the given chunks, indexed by those with a usage.
std::vector<uint8_t> make_blorb(const std::vector<chunk>& chunks)
{
    size_t indexed = 0;
    for (const auto& c : chunks)
        indexed += c.usage != nullptr;
    // The RIdx body is a 4-byte count plus 12 bytes per entry: usage, number and offset. Two
    // indexed chunks give 28.
    const size_t index_length = 4 + 12 * indexed;
    // The FORM length is a placeholder patched once every chunk is written.
    std::vector<uint8_t> out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'F', 'R', 'S', 'R', 'I', 'd', 'x'};
    put32(&out, uint32_t(index_length));
    put32(&out, uint32_t(indexed));
    // Here `out` is 24 bytes long, so with two entries the first chunk starts at 24 + 24 = 48.
    size_t at = out.size() + 12 * indexed;
    for (const auto& c : chunks) {
        if (c.usage) {
            out.insert(out.end(), c.usage, c.usage + 4);
            put32(&out, c.number);
            put32(&out, uint32_t(at));
        }
        // Every chunk advances the offset, indexed or not: an 8-byte header, the data, and a pad
        // byte when the size is odd, exactly as the second loop writes them.
        at += 8 + c.data.size() + (c.data.size() & 1);
    }
    for (const auto& c : chunks) {
        out.insert(out.end(), c.id, c.id + 4);
        put32(&out, uint32_t(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
        // IFF pads odd-sized chunks to even length, and the stated size leaves the pad out.
        if (c.data.size() & 1)
            out.push_back(0);
    }
    // The FORM length counts everything after its own 8-byte header.
    const uint32_t form = uint32_t(out.size() - 8);
    for (int k = 0; k < 4; k++)
        out[4 + k] = uint8_t(form >> (24 - 8 * k));
    return out;
}

// The bytes of a C string, without its terminator.
std::vector<uint8_t> text(const char* s)
{
    return std::vector<uint8_t>(s, s + strlen(s));
}

// The record has an entity, a numeric character reference, a line break, a run of spaces and a
// second story, so the test checks decoding, whitespace collapsing, and that only the first story
// is read.
const char* const record = R"(<?xml version="1.0" encoding="UTF-8"?>
<ifindex version="1.0" xmlns="http://babel.ifarchive.org/protocol/iFiction/">
 <story>
  <identification><ifid>0ABC1234-AAAA-BBBB-CCCC-0123456789AB</ifid><format>zcode</format></identification>
  <bibliographic>
   <title>The Wine &amp; the Cellar</title>
   <author>A. N. Author</author>
   <headline>An interactive   test</headline>
   <firstpublished>2026</firstpublished>
   <description>One paragraph.<br/>Another, caf&#233;.</description>
  </bibliographic>
 </story>
 <story><bibliographic><title>Not this one</title></bibliographic></story>
</ifindex>)";

TEST(ZmBlorb, StoryMetadataAndCoverComeOutOfTheContainer)
{
    const auto story = zm_compiled_story("cellar.z5");
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    // IFmd and Fspc are not indexed. The story is found through the Exec entry and the cover
    // through the Pict entry, whose number 3 matches Fspc's contents.
    const auto blorb = make_blorb({{"ZCOD", story, "Exec", 0}, {"PNG ", png, "Pict", 3},
        {"IFmd", text(record), nullptr, 0}, {"Fspc", {0, 0, 0, 3}, nullptr, 0}});
    std::vector<uint8_t> inside;
    std::string error;
    ASSERT_EQ(zm_blorb_story(blorb.data(), blorb.size(), &inside, &error), 0) << error;
    EXPECT_EQ(inside, story);

    zm_story_info info;
    ASSERT_EQ(zm_story_info_read(blorb.data(), blorb.size(), &info, &error), 0) << error;
    // Version, release and serial come from the story's own header, not from the record.
    EXPECT_EQ(info.version, 5);
    EXPECT_EQ(info.release, 1);
    EXPECT_EQ(info.serial, "260101");
    EXPECT_EQ(info.title, "The Wine & the Cellar");
    EXPECT_EQ(info.author, "A. N. Author");
    EXPECT_EQ(info.headline, "An interactive test");
    EXPECT_EQ(info.first_published, "2026");
    // <br/> becomes a newline and &#233; becomes the UTF-8 bytes C3 A9.
    EXPECT_EQ(info.description, "One paragraph.\nAnother, caf\xC3\xA9.");
    EXPECT_EQ(info.ifid, "0ABC1234-AAAA-BBBB-CCCC-0123456789AB");
    EXPECT_EQ(info.cover, png);
    EXPECT_EQ(info.cover_format, "png");
}

// Bytes that are not a Blorb are taken as the story itself. With no record the title stays empty,
// and the IFID is built from the header.
TEST(ZmBlorb, ABareStoryIsItsOwnContentsWithABabelIfid)
{
    const auto story = zm_compiled_story("cellar.z5");
    std::vector<uint8_t> inside;
    std::string error;
    ASSERT_EQ(zm_blorb_story(story.data(), story.size(), &inside, &error), 0);
    EXPECT_EQ(inside, story);
    zm_story_info info;
    ASSERT_EQ(zm_story_info_read(story.data(), story.size(), &info, &error), 0);
    EXPECT_TRUE(info.title.empty());
    char expected[40];
    // Release 1, serial 260101 and the header word at 0x1C printed as four uppercase hex digits.
    snprintf(expected, sizeof expected, "ZCODE-1-260101-%04X", story[0x1C] << 8 | story[0x1D]);
    EXPECT_EQ(info.ifid, expected);
}

TEST(ZmBlorb, IfidsFollowTheTreaty)
{
    struct ifid_case { const char* serial; int release; uint16_t checksum; const char* mark; const char* ifid; };
    // A zero byte in the serial shows as '-'. The same UUID mark becomes the IFID with serial
    // 120101 but is passed over with 050101, which keeps the ZCODE form with its checksum.
    const ifid_case cases[] = {
        {"860509", 11, 0x1234, nullptr, "ZCODE-11-860509"},          // an Infocom date: no checksum
        {"040205", 8, 0x6630, nullptr, "ZCODE-8-040205-6630"},
        {"000000", 5, 0x1111, nullptr, "ZCODE-5-000000"},
        {"A\0\0\0\0\0", 2, 0x0001, nullptr, "ZCODE-2-A-----"},
        {"120101", 3, 0xBEEF, "UUID://1111AAAA-2222-3333-4444-555566667777//", "1111AAAA-2222-3333-4444-555566667777"},
        {"050101", 3, 0xBEEF, "UUID://1111AAAA-2222-3333-4444-555566667777//", "ZCODE-3-050101-BEEF"},
    };
    for (const auto& c : cases) {
        zm_test_story s;
        // Serial at 0x12, release at 0x02, checksum at 0x1C; the mark is placed at 0x600, in the
        // story's body.
        memcpy(s.bytes.data() + 0x12, c.serial, 6);
        s.put16(0x02, uint16_t(c.release));
        s.put16(0x1C, c.checksum);
        if (c.mark)
            memcpy(s.bytes.data() + 0x600, c.mark, strlen(c.mark));
        EXPECT_EQ(zm_story_ifid(s.bytes.data(), s.bytes.size()), c.ifid) << c.serial;
    }
}

TEST(ZmBlorb, DamagedOrForeignContainersAreRefused)
{
    const auto story = zm_compiled_story("cellar.z5");
    auto good = make_blorb({{"ZCOD", story, "Exec", 0}});
    struct refusal { const char* what; std::vector<uint8_t> bytes; const char* message; };
    // Copies the good container with one byte replaced.
    auto changed = [&](size_t at, uint8_t value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    // With one entry, bytes 20–23 hold the entry count and 32–35 the story's offset, 0x24. Byte 34
    // set to 0x7F makes that offset 0x7F24, past the end, and a cut at 40 falls inside the ZCOD
    // chunk's header.
    const refusal cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40), "damaged"},
        {"an index claiming more entries", changed(23, 9), "damaged"},
        {"an index pointing nowhere", changed(34, 0x7F), "holds no story"},
        {"no story", make_blorb({{"PNG ", {1, 2}, "Pict", 1}}), "holds no story"},
        {"a Glulx story", make_blorb({{"GLUL", {1, 2, 3}, "Exec", 0}}), "another kind (GLUL)"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> inside;
        std::string error;
        // A refusal returns -1 and names its reason in `error`.
        EXPECT_EQ(zm_blorb_story(c.bytes.data(), c.bytes.size(), &inside, &error), -1) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
