// A copy of the state of play (dynamic memory, routine calls, evaluation
// stack, program counter) for undo and saved games. Memory is kept as its
// difference from the story as loaded, with runs of zeros squeezed (the
// Quetzal "CMem" form), so a turn costs a few hundred bytes.
#pragma once

#include "zmachine/zm_machine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zm_machine;

// A routine call. Frame 0 is the main program's, with no locals.
struct zm_frame {
    uint32_t return_pc = 0;
    uint32_t stack_base = 0;  // first evaluation-stack word of this frame
    int16_t store = -1;       // variable for the result; see the markers below
    uint8_t local_count = 0;
    uint8_t arg_count = 0;    // arguments supplied
    uint16_t locals[15] = {};
};
constexpr int16_t zm_store_discard = -1;   // call_*n: the result is dropped
constexpr int16_t zm_store_interrupt = -2; // a timer routine: the result goes to the input

// How play resumes from a snapshot.
enum zm_resume {
    zm_resume_saved, // pc is at the store byte (v4+) or branch (v1-3) of a save: it gives "restored"
    zm_resume_input, // pc is at an input instruction, which runs again
};

// The upper window as it was at an input: not part of the state of play,
// but a story resumed or undone by the host shows it until it draws again.
struct zm_upper_window {
    int width = 0;
    int height = 0; // the split
    int rows = 0;   // rows kept (at least the split; a quote box adds some)
    std::vector<zm_cell> cells;
};

struct zm_snapshot {
    std::vector<uint8_t> memory; // compressed difference
    std::vector<uint16_t> stack;
    std::vector<zm_frame> frames;
    uint32_t pc = 0;
    zm_resume resume = zm_resume_saved;
    zm_upper_window upper; // kept with zm_resume_input only

    size_t bytes() const
    {
        return memory.size() + stack.size() * 2 + frames.size() * sizeof(zm_frame) + upper.cells.size() * sizeof(zm_cell)
             + sizeof(*this);
    }
};

// `current` XOR `original`, zero bytes as (0, count - 1), trailing zeros dropped.
void zm_compress_memory(const uint8_t* current, const uint8_t* original, size_t size, std::vector<uint8_t>* out);
// The inverse into `current` (size bytes); -1 when the data runs past size.
int zm_expand_memory(const uint8_t* data, size_t length, const uint8_t* original, size_t size, uint8_t* current);

void zm_snapshot_take(zm_machine* m, uint32_t pc, zm_resume resume, zm_snapshot* out);
// Checks every part against the story before anything changes; 0, or -1
// with *error set and the machine untouched.
int zm_snapshot_check(const zm_machine* m, const zm_snapshot& s, std::string* error);
// Puts a checked snapshot in place and resumes play from it.
void zm_snapshot_apply(zm_machine* m, const zm_snapshot& s);
