// IFF containers (Quetzal saves, Blorb files): a FORM of typed chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zm_chunk {
    char id[5] = {};
    size_t offset = 0; // of the data, from the start of the file
    size_t length = 0;
};

inline uint32_t zm_be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a FORM of the given type, each lying inside the file;
// false when the data is not such a FORM or a chunk runs past its end.
bool zm_iff_chunks(const uint8_t* data, size_t size, const char* form_type, std::vector<zm_chunk>* out);

// Appends a chunk (and its pad byte) to an IFF being written.
void zm_iff_put(std::vector<uint8_t>* out, const char* id, const uint8_t* data, size_t length);
void zm_iff_put32(std::vector<uint8_t>* out, uint32_t value);
// Writes the FORM header's length once every chunk is in.
void zm_iff_finish(std::vector<uint8_t>* out);
