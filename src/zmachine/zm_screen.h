// The screen of versions 1 to 5, 7 and 8 as the host sees it: the lower
// window as runs of styled text (the host wraps and scrolls it), the upper
// window as a grid of character cells with its own cursor.
#pragma once

#include "zmachine/zm_machine.h"

#include <cstdint>
#include <vector>

struct zm_screen {
    int width = 80, height = 25;
    int window = 0;         // 0 lower, 1 upper
    int upper_height = 0;   // the split
    int seen_rows = 0;      // rows shown at the next input: the most the split had since the last one
    int row = 0, column = 0; // upper cursor, from 0
    uint8_t style = 0;
    int font = 1;              // 4: fixed pitch
    bool header_fixed = false; // Flags 2 asks for fixed pitch
    int16_t foreground = zm_colour_default, background = zm_colour_default;
    std::vector<zm_cell> grid; // height rows of width cells
    zm_output pending;         // lower-window runs, status line, streams 2 and 4
    size_t pending_bytes = 0;  // text in `pending`
};

void zm_screen_init(zm_screen* s, int width, int height);

// A character to the selected window ('\n' ends a line).
void zm_screen_put(zm_screen* s, uint32_t ch);
// Text that is the player's own input, echoed to the lower window.
void zm_screen_echo(zm_screen* s, const std::string& utf8);

void zm_screen_split(zm_screen* s, int lines, bool clear_upper);
void zm_screen_select(zm_screen* s, int window);
// -1: unsplit and clear all; -2: clear all; 0 lower; 1 upper.
void zm_screen_erase(zm_screen* s, int window);
// Row and column from 1, in the upper window; a row below the split
// stretches it, as a story that forgot to split expects.
void zm_screen_set_cursor(zm_screen* s, int row, int column);
void zm_screen_erase_line(zm_screen* s);
void zm_screen_set_style(zm_screen* s, int style);

// Puts back an upper window kept with a snapshot (cells: rows x width,
// from a screen of that width): the split, and the rows shown.
void zm_screen_restore_upper(zm_screen* s, int width, int height, int rows, const std::vector<zm_cell>& cells);

// Input done: rows cut off by an earlier split are gone.
void zm_screen_input_done(zm_screen* s);
// Copies the upper window into the pending output and moves it to *out.
void zm_screen_take(zm_screen* s, zm_output* out);

// UTF-8 of one character appended to a string.
void zm_append_utf8(std::string* s, uint32_t ch);
