// Lexical analysis of a text buffer into a parse buffer, against the
// story's dictionary or one of its own.
#pragma once

#include <cstdint>

struct zm_machine;

// Splits the text at `text` (the read buffer: versions 1-4 zero-ended from
// byte 1, later counted in byte 1) into words and writes the parse buffer.
// `dictionary` 0 means the story's; with `keep_unknown` the slots of words
// not found are left as they were.
void zm_tokenise(zm_machine* m, uint16_t text, uint16_t parse, uint16_t dictionary, bool keep_unknown);

// Address of the entry for an encoded word (4 or 6 bytes), or 0.
uint16_t zm_dictionary_lookup(zm_machine* m, uint16_t dictionary, const uint8_t* encoded);
