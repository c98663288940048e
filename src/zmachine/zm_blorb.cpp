/*
 * Extracts the Z-code from a story file, which may be a bare story or a Blorb FORM of type IFRS,
 * and gathers what the story says about itself. open_blorb splits the FORM into chunks with
 * zm_iff_chunks and reads the RIdx index, which must be the first chunk. resource then looks up a
 * usage and number in that index and returns the chunk whose header starts at the entry's offset.
 * zm_story_info_read calls zm_blorb_story and then opens the Blorb a second time, for the iFiction
 * record and the cover. The IFID is computed from the story bytes unless the record supplies one.
 */
#include "zmachine/zm_blorb.h"

#include "zmachine/zm_iff.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// One index entry. usage is the four-character usage made into a C string by the fifth zero byte,
// and start is the file offset of the chunk's header, not of its data.
struct blorb_resource {
    char usage[5] = {};
    uint32_t number = 0;
    uint32_t start = 0;
};

// Only the FORM and IFRS marks are checked here; the FORM length is checked later by
// zm_iff_chunks.
bool is_blorb(const uint8_t* data, size_t size)
{
    return size >= 12 && memcmp(data, "FORM", 4) == 0 && memcmp(data + 8, "IFRS", 4) == 0;
}

// The index of resources; false when it is missing or malformed.
bool read_index(const uint8_t* data, const std::vector<zm_chunk>& chunks, std::vector<blorb_resource>* out)
{
    // The index must be the first chunk and hold at least its 4-byte count.
    if (chunks.empty() || strcmp(chunks[0].id, "RIdx") != 0 || chunks[0].length < 4)
        return false;
    const uint8_t* p = data + chunks[0].offset;
    const uint32_t count = zm_be32(p);
    // Each entry takes 12 bytes after the count, so a chunk of length 28 allows (28-4)/12 = 2
    // entries. Dividing, rather than multiplying count by 12, keeps a huge count from wrapping
    // round.
    if (count > (chunks[0].length - 4) / 12)
        return false;
    for (uint32_t k = 0; k < count; k++) {
        blorb_resource r;
        // Entry k starts at p + 4 + 12k: usage at +0, number at +4, start at +8.
        memcpy(r.usage, p + 4 + 12 * k, 4);
        r.number = zm_be32(p + 8 + 12 * k);
        r.start = zm_be32(p + 12 + 12 * k);
        out->push_back(r);
    }
    return true;
}

// The chunk a resource names: one of the FORM's own chunks.
const zm_chunk* chunk_at(const std::vector<zm_chunk>& chunks, uint32_t start)
{
    // zm_chunk.offset is past the 8-byte id and length, so an entry with start 12 matches the
    // chunk whose data begins at 20. A start that is not exactly a chunk header matches nothing.
    for (const zm_chunk& c : chunks)
        if (c.offset == size_t(start) + 8)
            return &c;
    return nullptr;
}

const zm_chunk* resource(const std::vector<zm_chunk>& chunks, const std::vector<blorb_resource>& index,
    const char* usage, uint32_t number)
{
    // The first matching entry wins; later duplicates are never reached.
    for (const blorb_resource& r : index)
        if (strcmp(r.usage, usage) == 0 && r.number == number)
            return chunk_at(chunks, r.start);
    return nullptr;
}

const zm_chunk* find_chunk(const std::vector<zm_chunk>& chunks, const char* id)
{
    for (const zm_chunk& c : chunks)
        if (strcmp(c.id, id) == 0)
            return &c;
    return nullptr;
}

bool open_blorb(const uint8_t* data, size_t size, std::vector<zm_chunk>* chunks, std::vector<blorb_resource>* index,
    std::string* error)
{
    // The index is read only if the chunks split cleanly, and both failures give the same message.
    if (!zm_iff_chunks(data, size, "IFRS", chunks) || !read_index(data, *chunks, index)) {
        *error = "The Blorb file is damaged (its chunks or resource index do not add up).";
        return false;
    }
    return true;
}

} // namespace

int zm_blorb_story(const uint8_t* data, size_t size, std::vector<uint8_t>* story, std::string* error)
{
    // Data that is not a Blorb is taken whole as the story; whether it is Z-code is checked by the
    // caller (zm_story_info_read checks the version byte).
    if (!is_blorb(data, size)) {
        story->assign(data, data + size);
        return 0;
    }
    std::vector<zm_chunk> chunks;
    std::vector<blorb_resource> index;
    if (!open_blorb(data, size, &chunks, &index, error))
        return -1;
    const zm_chunk* exec = resource(chunks, index, "Exec", 0);
    if (!exec) {
        *error = "The Blorb file holds no story.";
        return -1;
    }
    if (strcmp(exec->id, "ZCOD") != 0) {
        *error = std::string("The Blorb file holds a story of another kind (") + exec->id + "), not Z-code.";
        return -1;
    }
    // zm_iff_chunks has already kept every chunk inside data, so this copy stays in bounds.
    story->assign(data + exec->offset, data + exec->offset + exec->length);
    return 0;
}

std::string zm_story_ifid(const uint8_t* story, size_t size)
{
    // 64 bytes cover every header field read below: release at 2..3, serial at 0x12..0x17,
    // checksum at 0x1C..0x1D.
    if (size < 64)
        return "";
    const uint8_t* serial = story + 0x12;
    // A serial starting with '8' or '9', or with '0' followed by '0' to '5', skips the UUID search
    // and always uses the built form.
    const bool old_style = serial[0] == '8' || serial[0] == '9'
                        || (serial[0] == '0' && serial[1] >= '0' && serial[1] <= '5');
    if (!old_style) {
        static const char mark[] = "UUID://";
        for (size_t k = 0; k + 7 < size; k++) {
            if (memcmp(story + k, mark, 7) != 0)
                continue;
            size_t end = k + 7;
            while (end < size && end - k < 80 && (isalnum(story[end]) || story[end] == '-'))
                end++;
            if (end + 1 < size && story[end] == '/' && story[end + 1] == '/' && end > k + 7)
                return std::string(reinterpret_cast<const char*>(story + k + 7), end - k - 7);
        }
    }
    char text[64];
    std::string code;
    for (int k = 0; k < 6; k++)
        code.push_back(isalnum(serial[k]) ? char(serial[k]) : '-');
    // Serial bytes that are not alphanumeric became '-'. For example, release 3 with serial
    // "031209" gives "ZCODE-3-031209".
    snprintf(text, sizeof text, "ZCODE-%d-%s", story[2] << 8 | story[3], code.c_str());
    std::string ifid = text;
    const bool add_checksum = serial[0] != '8' && isdigit(serial[0]) && code != "000000" && code != "999999"
                           && code != "------";
    if (add_checksum) {
        // With checksum 0x1A2B the example becomes "ZCODE-3-031209-1A2B". A serial starting with
        // '8' or a non-digit never gets this suffix.
        snprintf(text, sizeof text, "-%04X", story[0x1C] << 8 | story[0x1D]);
        ifid += text;
    }
    return ifid;
}

int zm_story_info_read(const uint8_t* data, size_t size, zm_story_info* out, std::string* error)
{
    std::vector<uint8_t> story;
    if (zm_blorb_story(data, size, &story, error) != 0)
        return -1;
    // Only version bytes 1 to 8 are accepted.
    if (story.size() < 64 || story[0] < 1 || story[0] > 8) {
        *error = "This is not a Z-machine story file.";
        return -1;
    }
    *out = zm_story_info{};
    out->version = story[0];
    out->release = story[2] << 8 | story[3];
    out->serial.assign(reinterpret_cast<const char*>(story.data() + 0x12), 6);
    // Here any unprintable byte becomes '-', a looser rule than the alphanumeric one used for the
    // IFID.
    for (char& c : out->serial)
        if (!isprint(uint8_t(c)))
            c = '-';
    out->checksum = uint16_t(story[0x1C] << 8 | story[0x1D]);
    out->ifid = zm_story_ifid(story.data(), story.size());
    if (!is_blorb(data, size))
        return 0;
    std::vector<zm_chunk> chunks;
    std::vector<blorb_resource> index;
    // The Blorb was already validated by zm_blorb_story, so this second parse repeats that work to
    // get the chunk list and index back.
    if (!open_blorb(data, size, &chunks, &index, error))
        return -1;
    zm_ifiction record;
    // Without an IFmd chunk the record keeps its defaults: empty texts and cover -1. The parse
    // result is not checked, so any fields filled before a parse error are kept.
    if (const zm_chunk* md = find_chunk(chunks, "IFmd"))
        zm_ifiction_parse(reinterpret_cast<const char*>(data + md->offset), md->length, &record);
    out->title = record.title;
    out->author = record.author;
    out->headline = record.headline;
    out->description = record.description;
    out->first_published = record.first_published;
    if (!record.ifid.empty())
        out->ifid = record.ifid;
    int cover = record.cover_picture;
    // An Fspc chunk overrides the record's cover number. The top bit is masked off so the number
    // fits a non-negative int.
    if (const zm_chunk* fspc = find_chunk(chunks, "Fspc"); fspc && fspc->length >= 4)
        cover = int(zm_be32(data + fspc->offset) & 0x7FFFFFFF);
    if (cover >= 0) {
        const zm_chunk* pict = resource(chunks, index, "Pict", uint32_t(cover));
        // Only PNG and JPEG pictures become the cover; a picture in any other format leaves cover
        // empty.
        if (pict && (strcmp(pict->id, "PNG ") == 0 || strcmp(pict->id, "JPEG") == 0)) {
            out->cover.assign(data + pict->offset, data + pict->offset + pict->length);
            out->cover_format = pict->id[0] == 'P' ? "png" : "jpeg";
        }
    }
    return 0;
}
