// Z-encoded text: decoding strings to ZSCII (alphabets, abbreviations,
// escapes), encoding words for the dictionary, and ZSCII <-> Unicode.
#pragma once

#include <cstdint>
#include <vector>

struct zm_machine;

// Appends the ZSCII codes of the string at `address` to *out and returns
// the address after its last word.
uint32_t zm_decode_text(zm_machine* m, uint32_t address, std::vector<uint16_t>* out);

// Decodes the Z-characters of `length` bytes (a dictionary entry's word;
// abbreviations are ignored), appending ZSCII codes to *out. True when the
// characters end in padding (a shift with nothing after it), so the word is
// whole; false when it fills the entry and may have been cut to fit.
bool zm_decode_word(const zm_machine* m, const uint8_t* bytes, int length, std::vector<uint16_t>* out);

// The dictionary form of `length` ZSCII codes: 4 bytes in versions 1 to 3,
// 6 later (the rest of `out` is untouched).
void zm_encode_text(const zm_machine* m, const uint16_t* text, int length, uint8_t* out);
int zm_encoded_size(const zm_machine* m);

// The Unicode character of an output code, or 0 for one with no picture
// (control codes, undefined codes).
uint32_t zm_zscii_to_unicode(const zm_machine* m, uint16_t zscii);

// Lower case of a ZSCII letter (A-Z and the accented capitals of the
// translation table), for input.
uint16_t zm_zscii_lower(const zm_machine* m, uint16_t zscii);
