// Lua 5.1 patterns, read the way LuaJIT's string library reads them, with
// a budget of steps: a pattern that backtracks without end (a*a*a*...b)
// gives up with an error instead of running for hours. Plain functions
// over a subject and a pattern; the Lua side is in pattern_lib.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int pattern_max_captures = 32;
// Nested matching calls (one for each quantified item and capture still
// being tried) before "pattern too complex", as in LuaJIT.
constexpr int pattern_max_depth = 200;

// Capture lengths that are not lengths.
constexpr ptrdiff_t pattern_open = -1;     // "(" whose ")" has not been reached
constexpr ptrdiff_t pattern_position = -2; // "()": the position only

struct pattern_capture {
    size_t start; // offset in the subject
    ptrdiff_t length;
};

struct pattern_matcher {
    const char* subject = nullptr;
    size_t subject_size = 0;
    // The pattern ends at its first zero byte, as in Lua 5.1 (%z matches
    // a zero byte in the subject).
    const char* pattern = nullptr;
    size_t pattern_size = 0;

    // Steps left to the whole search (several calls of pattern_match may
    // share them); asked every 65536 steps whether time is left, when set.
    uint64_t steps_left = 0;
    bool (*in_time)(void* context) = nullptr;
    void* context = nullptr;

    // Captures of the last match.
    int level = 0;
    pattern_capture capture[pattern_max_captures] = {};

    // After a failure: the message of a malformed pattern or of the
    // exhausted budget, or out_of_time when in_time said no.
    const char* error = nullptr;
    bool out_of_time = false;
};

// The steps a search of a subject of this size may take: room for any
// pattern that scans it a few hundred times over, and a million at least.
uint64_t pattern_step_budget(size_t subject_size);

// Tries the pattern from pattern offset pattern_start at subject offset
// start. Returns the end offset of the match, or -1 when there is none or
// the search failed (error or out_of_time set).
ptrdiff_t pattern_match(pattern_matcher& m, size_t start, size_t pattern_start);

// True when the pattern holds a character with a meaning in patterns
// (over its whole length, zero bytes included): else string.find looks
// for it as plain text.
bool pattern_has_specials(const char* pattern, size_t size);

// The offset of the first place needle occurs in text at or after from,
// or -1.
ptrdiff_t pattern_find_plain(const char* text, size_t size, size_t from, const char* needle,
    size_t needle_size);
