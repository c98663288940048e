// The machine's state, shared by the files of the interpreter (not by its
// users: they see zm_machine.h). Every access to story memory goes through
// the checked helpers below: a bad address halts the machine with a message
// and reads as 0, so an instruction may finish harmlessly before the loop
// notices the halt.
#pragma once

#include "zmachine/zm_machine.h"
#include "zmachine/zm_random.h"
#include "zmachine/zm_screen.h"
#include "zmachine/zm_undo.h"

#include <cstdint>
#include <string>
#include <vector>

// Limits of the machine's own memory: evaluation stack words and routine
// calls nested at once. Far beyond what stories need (the standard asks
// for 1024 words in all); a deeper story is stopped with a message.
constexpr uint32_t zm_stack_words = 32768;
constexpr uint32_t zm_max_frames = 2048;
constexpr int zm_stream3_depth = 16;

enum zm_wait { zm_wait_none, zm_wait_line, zm_wait_key };

// The input instruction being served.
struct zm_input_state {
    zm_wait wait = zm_wait_none;
    uint32_t instruction_pc = 0; // start of the read or read_char, for saves made while waiting
    uint16_t text = 0, parse = 0;
    uint16_t routine = 0;         // timer routine (packed), 0 for none
    bool in_interrupt = false;    // the timer routine is running
    std::string partial;          // the line so far, given with a timeout
    zm_request request;
};

struct zm_stream3 {
    uint16_t table;
    uint16_t count;
};

struct zm_machine {
    zm_config config;
    zm_status state = zm_status_running;
    std::string error;

    // Story memory: the whole file, of which bytes below dynamic_end may be
    // written. `original` keeps the first dynamic_end bytes as loaded.
    std::vector<uint8_t> memory;
    uint8_t* mem = nullptr;
    uint32_t size = 0;
    uint32_t dynamic_end = 0;
    std::vector<uint8_t> original;
    uint8_t version = 0;
    uint16_t checksum = 0; // computed over the file as loaded

    // Addresses from the header.
    uint32_t initial_pc = 0;
    uint16_t globals = 0, objects = 0, abbreviations = 0, dictionary = 0;
    uint16_t alphabet = 0, extension = 0, terminators = 0;
    uint32_t routine_offset = 0, string_offset = 0; // version 7, in bytes
    std::vector<uint16_t> unicode;                  // ZSCII 155 up to Unicode

    // Execution.
    uint32_t pc = 0;
    uint32_t instruction_pc = 0;
    std::vector<uint16_t> stack;
    uint32_t sp = 0;
    std::vector<zm_frame> frames;
    uint16_t operands[8] = {};
    int operand_count = 0;
    uint64_t instructions = 0;
    // Work since the last input, in units of about one simple instruction:
    // instructions that loop (tables, object walks, long strings, undo)
    // count their steps too, so no story outruns the turn budget.
    uint64_t since_input = 0;
    uint64_t work = 0;

    zm_random random;
    zm_screen screen;
    zm_input_state input;

    // Output streams: 2 (transcript) and 4 (commands) on or off, 3 nested.
    bool stream_screen = true;
    bool stream_commands = false;
    zm_stream3 stream3[zm_stream3_depth];
    int stream3_depth = 0;

    zm_undo_ring game_undo; // save_undo / restore_undo
    zm_undo_ring host_undo; // a checkpoint at each line input, for zm_undo
};

// Halts the machine (the first error wins) with a message naming the
// instruction's address.
void zm_fault(zm_machine* m, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zm_fault_address(zm_machine* m, const char* what, uint32_t address);

inline uint8_t zm_read8(zm_machine* m, uint32_t a)
{
    if (a < m->size)
        return m->mem[a];
    zm_fault_address(m, "read beyond the story", a);
    return 0;
}

inline uint16_t zm_read16(zm_machine* m, uint32_t a)
{
    if (a + 1 < m->size)
        return uint16_t(m->mem[a] << 8 | m->mem[a + 1]);
    zm_fault_address(m, "read beyond the story", a);
    return 0;
}

void zm_header_written(zm_machine* m, uint32_t a);

inline void zm_write8(zm_machine* m, uint32_t a, uint8_t v)
{
    if (a >= m->dynamic_end) {
        zm_fault_address(m, "write outside dynamic memory", a);
        return;
    }
    m->mem[a] = v;
    if (a == 0x11)
        zm_header_written(m, a);
}

inline void zm_write16(zm_machine* m, uint32_t a, uint16_t v)
{
    if (a + 1 >= m->dynamic_end) {
        zm_fault_address(m, "write outside dynamic memory", a);
        return;
    }
    m->mem[a] = uint8_t(v >> 8);
    m->mem[a + 1] = uint8_t(v);
    if (a == 0x10 || a == 0x11)
        zm_header_written(m, 0x11);
}

// Counts `units` of work done by one instruction beside itself.
inline void zm_charge(zm_machine* m, uint64_t units)
{
    m->since_input += units;
    m->work += units;
}

inline bool zm_running(const zm_machine* m)
{
    return m->state == zm_status_running;
}

// Byte addresses of packed routine and string addresses.
uint32_t zm_unpack_routine(const zm_machine* m, uint16_t packed);
uint32_t zm_unpack_string(const zm_machine* m, uint16_t packed);

// Variables: 0 the stack (pushed or popped), 1-15 locals, 16-255 globals.
// The _in_place forms read or write the stack's top without moving it.
uint16_t zm_read_variable(zm_machine* m, uint8_t var);
void zm_write_variable(zm_machine* m, uint8_t var, uint16_t value);
uint16_t zm_peek_variable(zm_machine* m, uint8_t var);
void zm_poke_variable(zm_machine* m, uint8_t var, uint16_t value);
void zm_push(zm_machine* m, uint16_t value);
uint16_t zm_pop(zm_machine* m);

// The next byte of the instruction (a store variable, say).
uint8_t zm_fetch_byte(zm_machine* m);
// The store and branch parts of the instruction at pc.
void zm_store(zm_machine* m, uint16_t value);
void zm_branch(zm_machine* m, bool condition);
void zm_return(zm_machine* m, uint16_t value);
// Calls the routine at a packed address with the given arguments; the
// result goes to `store` (a variable or a marker) when it returns.
void zm_call(zm_machine* m, uint16_t packed, const uint16_t* args, int count, int16_t store);

// The header fields an interpreter sets: at load, restart and restore.
void zm_write_interpreter_header(zm_machine* m);
