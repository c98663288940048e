// The encoded script form: writer and block coder.
#include "parlour/encoded.h"

#include <cstdio>

namespace {

uint8_t rotate(uint8_t byte)
{
    return static_cast<uint8_t>((byte << encoded_rotation) | (byte >> (8 - encoded_rotation)));
}

uint8_t rotate_back(uint8_t byte)
{
    return static_cast<uint8_t>((byte >> encoded_rotation) | (byte << (8 - encoded_rotation)));
}

} // namespace

uint8_t encoded_encode_block(uint8_t* bytes, size_t length, uint8_t chain)
{
    for (size_t i = 0; i < length; i++) {
        chain ^= rotate(bytes[i]);
        bytes[i] = chain;
    }
    return chain;
}

uint8_t encoded_decode_block(uint8_t* bytes, size_t length, uint8_t previous)
{
    for (size_t i = 0; i < length; i++) {
        uint8_t stored = bytes[i];
        bytes[i] = rotate_back(stored ^ previous);
        previous = stored;
    }
    return previous;
}

int parlour_encode_file(const char* source, const char* target)
{
    FILE* in = fopen(source, "rb");
    if (!in) {
        fprintf(stderr, "Can't open on read: '%s'.\n", source);
        return -1;
    }
    FILE* out = fopen(target, "wb");
    if (!out) {
        fprintf(stderr, "Can't open on write: '%s'.\n", target);
        fclose(in);
        return -1;
    }
    uint8_t block[4096];
    uint8_t chain = encoded_initial_chain;
    bool write_failed = false;
    for (;;) {
        size_t length = fread(block, 1, sizeof block, in);
        if (length == 0)
            break;
        chain = encoded_encode_block(block, length, chain);
        if (fwrite(block, 1, length, out) < length) {
            write_failed = true;
            break;
        }
    }
    // A source that fails to read would otherwise leave a cut target that
    // looks like a success.
    bool read_failed = !write_failed && ferror(in);
    // A failed flush on close loses the tail just as a short write does.
    if (fclose(out) != 0 && !read_failed)
        write_failed = true;
    fclose(in);
    if (read_failed)
        fprintf(stderr, "Error while reading file: '%s'.\n", source);
    if (write_failed)
        fprintf(stderr, "Error while writing file: '%s'.\n", target);
    return read_failed || write_failed ? -1 : 0;
}
