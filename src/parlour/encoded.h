// The encoded script form read by doencfile. Each stored byte is the previous
// stored byte XOR the plain byte rotated left by encoded_rotation bits; the
// byte before the first is encoded_initial_chain. No header, no length: an
// encoded file is as long as its plain text. The two constants are part of
// the format (docs/encoded-scripts.md): changing them makes every encoded
// game file unreadable.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int encoded_rotation = 3;
constexpr uint8_t encoded_initial_chain = 0xA7;

// Encodes `length` bytes in place, continuing from `chain` (the last stored
// byte, or encoded_initial_chain at the start of a file); returns the chain
// value to carry into the next block.
uint8_t encoded_encode_block(uint8_t* bytes, size_t length, uint8_t chain);

// Decodes `length` stored bytes in place, continuing from `previous` (the
// last stored byte before them, or encoded_initial_chain at the start of a
// file); returns the value to carry into the next block.
uint8_t encoded_decode_block(uint8_t* bytes, size_t length, uint8_t previous);

// Writes the encoded form of the plain file `source` to `target`. 0 on
// success; -1 with a message on standard error on failure.
int parlour_encode_file(const char* source, const char* target);
