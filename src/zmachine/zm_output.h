// Output streams: 1 the screen, 2 the transcript, 3 tables in memory
// (nested up to 16 deep; while one is open nothing else gets text), 4 the
// player's commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zm_machine;

void zm_print_zscii(zm_machine* m, uint16_t zscii);
void zm_print_codes(zm_machine* m, const std::vector<uint16_t>& codes);
void zm_print_unicode(zm_machine* m, uint32_t ch);
void zm_print_ascii(zm_machine* m, const char* text);
// Prints the Z-encoded string at `address`; returns the address after it.
uint32_t zm_print_encoded(zm_machine* m, uint32_t address);

// The player's input shown in the lower window and the transcript, and
// recorded by stream 4.
void zm_output_echo(zm_machine* m, const std::string& utf8, bool newline);
void zm_output_command(zm_machine* m, const std::string& utf8);

// output_stream: positive selects, negative deselects; stream 3 takes a table.
void zm_output_stream(zm_machine* m, int16_t number, uint16_t table);
// Stream 2 follows bit 0 of Flags 2, which the story may write.
void zm_output_sync_transcript(zm_machine* m);
// Closes every stream 3 table (restart and restore).
void zm_output_reset(zm_machine* m);
