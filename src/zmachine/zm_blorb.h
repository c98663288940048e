// Story files as they come: a bare Z-code file or a Blorb container
// (.zblorb) holding one, with its iFiction metadata and cover picture.
// Everything here reads bytes only; nothing runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zm_story_info {
    int version = 0;
    int release = 0;
    std::string serial;
    uint16_t checksum = 0;
    std::string ifid;
    // From the iFiction record of a Blorb; empty when there is none.
    std::string title, author, headline, description, first_published;
    std::vector<uint8_t> cover; // the cover picture's file
    std::string cover_format;   // "png" or "jpeg"
};

// The Z-code inside `data`: the file itself, or the Blorb's ZCOD chunk.
// 0, or -1 with *error set.
int zm_blorb_story(const uint8_t* data, size_t size, std::vector<uint8_t>* story, std::string* error);

// What the story says about itself, without running it. 0 or -1.
int zm_story_info_read(const uint8_t* data, size_t size, zm_story_info* out, std::string* error);

// The IFID of a Z-code story by the Treaty of Babel's rule: a UUID:// mark
// in the file, else ZCODE-release-serial(-checksum).
std::string zm_story_ifid(const uint8_t* story, size_t size);

// The iFiction record's title, author, headline, description, first
// publication date, IFID and cover picture number (-1 when none).
struct zm_ifiction {
    std::string ifid, title, author, headline, description, first_published;
    int cover_picture = -1;
};
int zm_ifiction_parse(const char* xml, size_t size, zm_ifiction* out);
