// The dictionary's words for Tab completion: read from the compiled test
// stories, and from hand-made tables that lie about their size.
#include "zm_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

bool has(const std::vector<std::string>& words, const std::string& w)
{
    return std::find(words.begin(), words.end(), w) != words.end();
}

std::vector<std::string> words_of(const std::vector<uint8_t>& story, size_t limit = 100000)
{
    std::string error;
    zm_machine* m = zm_create(story.data(), story.size(), zm_config{}, &error);
    EXPECT_NE(m, nullptr) << error;
    if (!m)
        return {};
    auto words = zm_dictionary_words(m, limit);
    zm_destroy(m);
    return words;
}

TEST(ZmDictionary, TheCompiledStoriesGiveTheirWholeWords)
{
    const auto cellar = words_of(zm_compiled_story("cellar.z5"));
    for (const char* w : {"trapdoor", "lantern", "bottle", "crate", "hints"})
        EXPECT_TRUE(has(cellar, w)) << w;

    // Version 3 keeps six Z-characters: "pebble" fills them all and may be
    // a longer word cut short, so it is not offered; "stone" is whole.
    const auto tower = words_of(zm_compiled_story("tower.z3"));
    for (const char* w : {"stone", "bell", "rope"})
        EXPECT_TRUE(has(tower, w)) << w;
    for (const char* w : {"pebble", "bronze", "smooth"})
        EXPECT_FALSE(has(tower, w)) << w;

    EXPECT_EQ(words_of(zm_compiled_story("cellar.z5"), 3).size(), 3u);
}

// Version 5 entries of 9 bytes from 0x304 in zm_test_story's dictionary.
struct dictionary_story : zm_test_story {
    int entries = 0;

    // Z-characters packed into the entry's three words (padded with 5).
    dictionary_story& entry(std::vector<uint8_t> z)
    {
        z.resize(9, 5);
        const uint32_t at = 0x304 + 9u * entries++;
        for (int w = 0; w < 3; w++)
            put16(at + 2 * w, uint16_t((w == 2 ? 0x8000 : 0) | z[3 * w] << 10 | z[3 * w + 1] << 5 | z[3 * w + 2]));
        put16(0x302, uint16_t(entries));
        return *this;
    }
    dictionary_story& word(const char* letters)
    {
        std::vector<uint8_t> z;
        for (const char* c = letters; *c; c++)
            z.push_back(uint8_t(*c - 'a' + 6));
        return entry(z);
    }
};

TEST(ZmDictionary, EntriesAreDecodedAndCheckedOneByOne)
{
    dictionary_story s;
    s.word("lamp").word("telescope").word("ab");
    s.entry({7, 5, 6, 4, 27, 23});         // "b", a ZSCII escape for 155 (ä), "r"
    s.entry({6, 0, 7});                       // "a b": not one word
    s.entry({5, 6, 0, 1});                    // ZSCII 1: no character
    EXPECT_EQ(words_of(s.bytes), (std::vector<std::string>{"lamp", "ab", "b\xC3\xA4r"}))
        << "telescope fills the entry and may be cut short";
}

TEST(ZmDictionary, AMalformedTableGivesWhatLiesInsideTheStory)
{
    auto story = [](auto change) {
        dictionary_story s;
        s.word("lamp").word("rope");
        change(s);
        return s.bytes;
    };
    struct table_case { const char* what; std::vector<uint8_t> bytes; std::vector<std::string> words; };
    const table_case cases[] = {
        {"a count beyond the file", story([](dictionary_story& s) { s.put16(0x302, 0x7FFF); }), {"lamp", "rope"}},
        {"an unsorted table (negative count)", story([](dictionary_story& s) { s.put16(0x302, 0xFFFE); }),
            {"lamp", "rope"}},
        {"the most negative count", story([](dictionary_story& s) { s.put16(0x302, 0x8000); }), {"lamp", "rope"}},
        {"entries shorter than a word", story([](dictionary_story& s) { s.bytes[0x301] = 4; }), {}},
        {"the table outside the file", story([](dictionary_story& s) { s.put16(0x08, 0xFFF0); }), {}},
        {"separators running off the end", story([](dictionary_story& s) {
             s.put16(0x08, 0x7F0);
             s.bytes[0x7F0] = 255;
         }),
            {}},
        {"the last entry cut by the end of the file", story([](dictionary_story& s) {
             s.put16(0x08, 0x7F0);
             s.bytes[0x7F1] = 9;
             s.put16(0x7F2, 2);
             std::copy(s.bytes.begin() + 0x304, s.bytes.begin() + 0x304 + 9, s.bytes.begin() + 0x7F4);
         }),
            {"lamp"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words_of(c.bytes), c.words) << c.what;
}

} // namespace
