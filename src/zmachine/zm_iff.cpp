/*
 * Reads and writes IFF FORM containers. Reading gives chunk records that point into the caller's
 * buffer. Writing appends chunks to a vector that already starts with the 8-byte FORM header, and
 * zm_iff_finish fills in that header's length once the last chunk is in.
 */
#include "zmachine/zm_iff.h"

#include <cstring>

bool zm_iff_chunks(const uint8_t* data, size_t size, const char* form_type, std::vector<zm_chunk>* out)
{
    out->clear();
    if (size < 12 || memcmp(data, "FORM", 4) != 0 || memcmp(data + 8, form_type, 4) != 0)
        return false;
    // The FORM may claim less than the file (trailing bytes are ignored)
    // but not more.
    const size_t end = size_t(zm_be32(data + 4)) + 8;
    // A claimed end below 12 cannot even hold the form type.
    if (end > size || end < 12)
        return false;
    size_t at = 12;
    // Fewer than 8 bytes left before the end cannot hold a chunk header and are ignored.
    while (at + 8 <= end) {
        zm_chunk c;
        memcpy(c.id, data + at, 4);
        c.length = zm_be32(data + at + 4);
        c.offset = at + 8;
        // Comparing against the space left avoids overflowing offset + length.
        if (c.length > end - c.offset)
            return false;
        out->push_back(c);
        // A chunk of odd length is followed by a pad byte: length 5 with data at 20 puts the next
        // header at 26.
        at = c.offset + c.length + (c.length & 1);
    }
    return true;
}

void zm_iff_put32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8_t(value >> shift));
}

void zm_iff_put(std::vector<uint8_t>* out, const char* id, const uint8_t* data, size_t length)
{
    out->insert(out->end(), id, id + 4);
    zm_iff_put32(out, uint32_t(length));
    out->insert(out->end(), data, data + length);
    if (length & 1)
        out->push_back(0);
}

void zm_iff_finish(std::vector<uint8_t>* out)
{
    // out must already hold at least the 8 header bytes. The length counts everything after them,
    // including the form type.
    const uint32_t length = uint32_t(out->size() - 8);
    for (int k = 0; k < 4; k++)
        (*out)[4 + k] = uint8_t(length >> (24 - 8 * k));
}
