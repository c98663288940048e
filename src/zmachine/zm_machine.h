// The Z-machine: a story file run until it needs input. The host feeds it
// lines or keys, takes its output (text runs for the lower window, the upper
// window as a grid, the status line of versions 1 to 3) and keeps its saved
// games: the machine does no file I/O of its own.
//
//     zm_machine* m = zm_create(bytes, size, config, &error);
//     for (;;) {
//         zm_status s = zm_run(m, 1000000);
//         zm_take_output(m, &out);            // show it
//         if (s == zm_status_line) zm_answer_line(m, "take lamp");
//         else if (s == zm_status_key) zm_answer_key(m, 'y');
//         else if (s != zm_status_running) break;   // quit or halted
//     }
//
// Versions 1 to 5, 7 and 8 run; version 6 is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zm_machine;

enum zm_status {
    zm_status_running, // the slice of instructions ran out: call zm_run again
    zm_status_line,    // waiting for a line of input (see zm_request)
    zm_status_key,     // waiting for a single key (see zm_request)
    zm_status_quit,    // the story ended
    zm_status_halted,  // stopped by an error (see zm_error)
};

// Text styles, as set_text_style numbers them; zm_style_input marks the
// player's own command echoed into the lower window.
enum : uint8_t {
    zm_style_reverse = 1,
    zm_style_bold = 2,
    zm_style_italic = 4,
    zm_style_fixed = 8,
    zm_style_input = 16,
};

// Colours are 15-bit true colours (bits 0-4 red, 5-9 green, 10-14 blue) or
// zm_colour_default for the host's own.
constexpr int16_t zm_colour_default = -1;

// Input codes above 127 that a host may send as keys (ZSCII).
enum : uint16_t {
    zm_key_delete = 8,
    zm_key_return = 13,
    zm_key_escape = 27,
    zm_key_up = 129,
    zm_key_down = 130,
    zm_key_left = 131,
    zm_key_right = 132,
    zm_key_f1 = 133, // to f12 = 144
    zm_key_keypad0 = 145, // to keypad 9 = 154
    zm_key_click = 254,
};

// What a file callback is asked to keep: a whole saved game (Quetzal bytes),
// or an auxiliary file of the story's own data.
enum zm_file_kind { zm_file_save, zm_file_auxiliary };

struct zm_host {
    void* user = nullptr;
    // Keeps `bytes` under `name` (the story's suggested name, often empty).
    // 0 on success, -1 on failure (the story is told the save failed).
    int (*save)(void* user, zm_file_kind kind, const std::string& name, const std::vector<uint8_t>& bytes) = nullptr;
    // Fills *bytes with what was kept under `name`; 0 or -1.
    int (*restore)(void* user, zm_file_kind kind, const std::string& name, std::vector<uint8_t>* bytes) = nullptr;
};

struct zm_config {
    int screen_width = 80;  // characters (the upper window's width)
    int screen_height = 25; // lines
    // The host's colours, told to the story as colour numbers (2 black to
    // 9 white) and as true colours.
    int default_foreground = 2;
    int default_background = 9;
    uint32_t random_seed = 0;             // 0: seeded from the clock
    uint64_t turn_budget = 100'000'000;   // instructions between two inputs
    int undo_depth = 100;                 // turns kept for undo, each way
    zm_host host;
};

struct zm_text_run {
    std::string text; // UTF-8; '\n' ends a line
    uint8_t style = 0;
    int16_t foreground = zm_colour_default;
    int16_t background = zm_colour_default;
};

struct zm_cell {
    uint32_t ch = ' '; // a Unicode character
    uint8_t style = 0;
    int16_t foreground = zm_colour_default;
    int16_t background = zm_colour_default;
};

// The status line of versions 1 to 3, as the story's globals give it.
struct zm_status_info {
    bool shown = false;   // set once show_status or a read has drawn it
    std::string location; // short name of the location object
    bool is_time = false; // hours and minutes rather than score and moves
    int score_or_hours = 0;
    int moves_or_minutes = 0;
};

// What the machine waits for (valid while zm_run returns zm_status_line or
// zm_status_key).
struct zm_request {
    int max_length = 0;     // characters a line may have
    int timeout_tenths = 0; // 0: no time limit; else call zm_answer_timeout after it
    uint32_t wait_number = 0; // a new number for each wait begun: a timeout that ended it is told by a change
    std::string leftover;   // UTF-8 text already in the buffer (version 5+), kept before the answer
    std::vector<uint16_t> terminators; // keys besides return that end a line (255: every function key)
};

// Output since the last zm_take_output.
struct zm_output {
    bool cleared = false; // the lower window was erased before these runs
    std::vector<zm_text_run> runs;
    // The upper window: rows x width cells. Rows can outnumber the window's
    // current height: lines cut off by a shrinking split (a quote box) stay
    // until the next input, as they would on a screen.
    int width = 0;
    int rows = 0;
    std::vector<zm_cell> upper;
    zm_status_info status;
    std::string transcript; // text sent to output stream 2 while it is on
    std::string commands;   // output stream 4: the player's commands and keys
    bool transcript_on = false;
};

// Loads a story (a Z-code file; Blorb containers are opened by
// zm_blorb_story first). nullptr with *error set when the file is refused.
zm_machine* zm_create(const uint8_t* story, size_t size, const zm_config& config, std::string* error);
void zm_destroy(zm_machine* m);

// Runs at most `slice` instructions, stopping early at input, quit or error.
zm_status zm_run(zm_machine* m, uint64_t slice);
zm_status zm_state(const zm_machine* m);
const zm_request& zm_current_request(const zm_machine* m);
// The message of a halted machine, naming the address at fault.
const std::string& zm_error(const zm_machine* m);
int zm_version(const zm_machine* m);

// Answers a line wait; the terminator is 13 or one of the request's
// terminators. 0, or -1 when the machine is not waiting for a line.
int zm_answer_line(zm_machine* m, const std::string& utf8, uint16_t terminator = zm_key_return);
// Answers a key wait with a ZSCII input code (zm_unicode_to_zscii for text).
int zm_answer_key(zm_machine* m, uint16_t zscii);
// The request's time ran out: the story's timer routine runs (zm_run), then
// the machine waits again or ends the input. `partial` is the line so far.
int zm_answer_timeout(zm_machine* m, const std::string& partial);

// Moves the output gathered since the last call into *out.
void zm_take_output(zm_machine* m, zm_output* out);

// The ZSCII code of a Unicode character for input, or 0 when it has none.
uint16_t zm_unicode_to_zscii(const zm_machine* m, uint32_t ch);

// Saved games, made and restored while the machine waits for input: the
// Quetzal bytes of the state, resumed by re-running the input instruction.
// zm_restore also takes the story's own saves from any interpreter.
int zm_save(zm_machine* m, std::vector<uint8_t>* quetzal);
int zm_restore(zm_machine* m, const uint8_t* quetzal, size_t size, std::string* error);

// Undo for the host: back to the previous input of a line, kept each turn
// for up to config.undo_depth turns. 0, or -1 when there is nothing to undo.
int zm_undo(zm_machine* m);
int zm_undo_count(const zm_machine* m);

// The words of the story's dictionary as a player types them (UTF-8, in
// the dictionary's order), at most `limit`. Entries that fill every
// Z-character are left out: the dictionary keeps only the first 6 or 9, so
// they may be cut short ("lanter" for "lantern"); so are entries with a
// space or a code that has no character. A malformed table gives the
// entries that lie inside the story, or none.
std::vector<std::string> zm_dictionary_words(const zm_machine* m, size_t limit);

// Starts the story again from its first instruction.
void zm_restart(zm_machine* m);

// Instructions run since the machine was made (for benchmarks).
uint64_t zm_instruction_count(const zm_machine* m);
// Bytes the machine holds beyond the story file itself (undo included).
size_t zm_memory_use(const zm_machine* m);
