// The instruction loop: decoding, operands and dispatch to the opcode
// tables (zm_ops_*.cpp).
#pragma once

#include <cstdint>

struct zm_machine;

typedef void (*zm_opcode)(zm_machine* m);

// The opcode tables of a version, filled by the zm_ops_*.cpp files. An
// empty slot is an illegal instruction.
struct zm_opcode_tables {
    zm_opcode two[32];
    zm_opcode one[16];
    zm_opcode zero[16];
    zm_opcode var[32];
    zm_opcode ext[32];
};

void zm_fill_arithmetic(zm_opcode_tables* t, int version);
void zm_fill_calls(zm_opcode_tables* t, int version);
void zm_fill_objects(zm_opcode_tables* t, int version);
void zm_fill_text(zm_opcode_tables* t, int version);
void zm_fill_screen(zm_opcode_tables* t, int version);
void zm_fill_input(zm_opcode_tables* t, int version);
void zm_fill_state(zm_opcode_tables* t, int version);

// Empties the stacks and starts at the story's first instruction. The
// turn's instruction count goes on: a story restarting for ever is stopped.
void zm_reset_execution(zm_machine* m);
