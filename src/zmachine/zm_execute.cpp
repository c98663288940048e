/*
 * Runs Z-machine code in slices. zm_run calls step repeatedly; step fetches an opcode byte,
 * decodes its form and operand types into m->operands, and calls the handler from the version's
 * opcode tables. Handlers then call zm_store and zm_branch, which read the store and branch bytes
 * that follow the operands from the instruction stream, so these must be called in the order those
 * bytes appear. zm_call pushes a zm_frame holding the locals, the return pc, the caller's stack
 * height and where the result goes; zm_return pops it. After a fault, the helpers hand back 0 or
 * nullptr, and both step and the loop check the state before doing more.
 */
#include "zmachine/zm_execute.h"

#include "zmachine/zm_input.h"
#include "zmachine/zm_state.h"

#include <array>

namespace {

// One set of tables per version, made on first use.
const zm_opcode_tables& tables_for(int version)
{
    // Indexed directly by version, so the version must be 0 to 8. Each set starts zeroed before
    // the fill functions run, so any opcode that none of them sets stays null and is illegal.
    static std::array<zm_opcode_tables, 9> all;
    static std::array<bool, 9> made{};
    if (!made[version]) {
        zm_opcode_tables& t = all[version];
        t = zm_opcode_tables{};
        zm_fill_arithmetic(&t, version);
        zm_fill_calls(&t, version);
        zm_fill_objects(&t, version);
        zm_fill_text(&t, version);
        zm_fill_screen(&t, version);
        zm_fill_input(&t, version);
        zm_fill_state(&t, version);
        made[version] = true;
    }
    return all[version];
}

inline uint8_t fetch8(zm_machine* m)
{
    // Past the end of the story, the pc is not advanced and the result is 0 after the fault.
    if (m->pc < m->size)
        return m->mem[m->pc++];
    zm_fault_address(m, "the program ran off the end of the story", m->pc);
    return 0;
}

inline uint16_t fetch16(zm_machine* m)
{
    // The high byte is fetched in its own statement because the order of two fetch8 calls within
    // one expression would be unspecified.
    uint16_t high = fetch8(m);
    return uint16_t(high << 8 | fetch8(m));
}

// Operand of type 0 (large), 1 (small), 2 (variable); 3 is none.
inline uint16_t operand(zm_machine* m, int type)
{
    switch (type) {
    case 0:
        return fetch16(m);
    case 1:
        return fetch8(m);
    default:
        return zm_read_variable(m, fetch8(m));
    }
}

// Operands of a type byte; false at the first omitted one.
inline bool operands_of(zm_machine* m, uint8_t types)
{
    // Four 2-bit fields, highest first. For example 0x5F = 01 01 11 11 gives two small operands
    // and then stops. operand_count keeps growing across calls, so a second type byte appends
    // operands 5 to 8.
    for (int shift = 6; shift >= 0; shift -= 2) {
        const int type = types >> shift & 3;
        if (type == 3)
            return false;
        m->operands[m->operand_count++] = operand(m, type);
    }
    return true;
}

void illegal(zm_machine* m, const char* kind, int number)
{
    zm_fault(m, "illegal instruction %s:%d in version %d", kind, number, m->version);
}

void step(zm_machine* m, const zm_opcode_tables& t)
{
    // The start of the instruction is kept so that fault reports and input snapshots can refer to
    // it.
    m->instruction_pc = m->pc;
    const uint8_t op = fetch8(m);
    m->operand_count = 0;
    zm_opcode f;
    // Bit 6 and bit 5 each choose variable or small for one operand. For 0x54 (0101 0100), bit 6
    // is set so the first operand is a variable, bit 5 is clear so the second is small, and the
    // opcode is 0x14.
    if (op < 0x80) { // long form: 2OP, two small or variable operands
        m->operands[0] = operand(m, op & 0x40 ? 2 : 1);
        m->operands[1] = operand(m, op & 0x20 ? 2 : 1);
        m->operand_count = 2;
        f = t.two[op & 0x1F];
        if (!f)
            return illegal(m, "2OP", op & 0x1F);
    } else if (op < 0xB0) { // short form, one operand
        // Bits 4 and 5 give the operand type: 0 is large, 1 small, 2 variable. Type 3 means bytes
        // from 0xB0 up, which the next branch handles.
        m->operands[0] = operand(m, op >> 4 & 3);
        m->operand_count = 1;
        f = t.one[op & 0x0F];
        if (!f)
            return illegal(m, "1OP", op & 0x0F);
    } else if (op < 0xC0) { // short form, no operand; 0xBE starts an extended one
        // Before version 5, 0xBE is simply entry 14 of the zero-operand table.
        if (op == 0xBE && m->version >= 5) {
            const uint8_t number = fetch8(m);
            // The operands are read before the reserved numbers are skipped.
            operands_of(m, fetch8(m));
            if (number >= 30) // reserved for the future: ignored
                return;
            f = t.ext[number];
            if (!f)
                return illegal(m, "EXT", number);
        } else {
            f = t.zero[op & 0x0F];
            if (!f)
                return illegal(m, "0OP", op & 0x0F);
        }
    } else { // variable form
        const uint8_t types = fetch8(m);
        // These two opcodes have a second type byte. It is used only if the first type byte lists
        // all four operands.
        const bool double_types = op == 0xEC || op == 0xFA; // call_vs2, call_vn2
        const uint8_t more = double_types ? fetch8(m) : 0xFF;
        if (operands_of(m, types) && double_types)
            operands_of(m, more);
        // Variable-form bytes 0xC0 to 0xDF run 2OP handlers with however many operands were given.
        if (op < 0xE0) {
            f = t.two[op & 0x1F];
            if (!f)
                return illegal(m, "2OP", op & 0x1F);
        } else {
            f = t.var[op & 0x1F];
            if (!f)
                return illegal(m, "VAR", op & 0x1F);
        }
    }
    // A fault raised while reading operands stops the handler from running.
    if (zm_running(m))
        f(m);
}

} // namespace

uint8_t zm_fetch_byte(zm_machine* m)
{
    return fetch8(m);
}

// For packed 0x1234: versions 1 to 3 give 0x2468, versions 4 and 5 give 0x48D0, and version 7
// gives 0x48D0 plus routine_offset. Every other version multiplies by 8, giving 0x91A0.
uint32_t zm_unpack_routine(const zm_machine* m, uint16_t packed)
{
    if (m->version <= 3)
        return 2u * packed;
    if (m->version <= 5)
        return 4u * packed;
    if (m->version == 7)
        return 4u * packed + m->routine_offset;
    return 8u * packed;
}

// Only version 7 has a separate string offset; all other versions unpack strings as routines.
uint32_t zm_unpack_string(const zm_machine* m, uint16_t packed)
{
    if (m->version == 7)
        return 4u * packed + m->string_offset;
    return zm_unpack_routine(m, packed);
}

void zm_push(zm_machine* m, uint16_t value)
{
    if (m->sp >= zm_stack_words) {
        zm_fault(m, "the stack overflowed (%u words)", zm_stack_words);
        return;
    }
    m->stack[m->sp++] = value;
}

uint16_t zm_pop(zm_machine* m)
{
    // stack_base is the height when the current routine began, so a routine can never pop values
    // that belong to its caller.
    if (m->sp <= m->frames.back().stack_base) {
        zm_fault(m, "the routine's stack is empty");
        return 0;
    }
    return m->stack[--m->sp];
}

namespace {

uint16_t* local_slot(zm_machine* m, uint8_t var)
{
    zm_frame& f = m->frames.back();
    // Variable numbers 1 to 15 map to locals[0] to locals[14]. Number 0 never reaches here.
    if (var > f.local_count) {
        zm_fault(m, "local variable %d does not exist (the routine has %d)", var, f.local_count);
        return nullptr;
    }
    return &f.locals[var - 1];
}

// Used by peek and poke: variable 0 there means the top of the stack, read or written in place,
// with no push or pop.
uint16_t* top_slot(zm_machine* m)
{
    if (m->sp <= m->frames.back().stack_base) {
        zm_fault(m, "the routine's stack is empty");
        return nullptr;
    }
    return &m->stack[m->sp - 1];
}

} // namespace

uint16_t zm_read_variable(zm_machine* m, uint8_t var)
{
    if (var == 0)
        return zm_pop(m);
    if (var < 16) {
        const uint16_t* slot = local_slot(m, var);
        return slot ? *slot : 0;
    }
    // Globals are variables 16 to 255, two bytes each: variable 16 is at globals+0 and variable
    // 255 at globals+478.
    return zm_read16(m, m->globals + 2u * (var - 16));
}

void zm_write_variable(zm_machine* m, uint8_t var, uint16_t value)
{
    if (var == 0) {
        zm_push(m, value);
    } else if (var < 16) {
        if (uint16_t* slot = local_slot(m, var))
            *slot = value;
    } else {
        zm_write16(m, m->globals + 2u * (var - 16), value);
    }
}

uint16_t zm_peek_variable(zm_machine* m, uint8_t var)
{
    if (var == 0) {
        const uint16_t* slot = top_slot(m);
        return slot ? *slot : 0;
    }
    return zm_read_variable(m, var);
}

void zm_poke_variable(zm_machine* m, uint8_t var, uint16_t value)
{
    if (var == 0) {
        if (uint16_t* slot = top_slot(m))
            *slot = value;
        return;
    }
    zm_write_variable(m, var, value);
}

// The variable number is the next byte of the instruction stream, so the pc must be at the store
// byte when this is called.
void zm_store(zm_machine* m, uint16_t value)
{
    zm_write_variable(m, fetch8(m), value);
}

void zm_branch(zm_machine* m, bool condition)
{
    // Bit 7 chooses branching on true or on false. Bit 6 set means a single byte with a 6-bit
    // unsigned offset.
    const uint8_t first = fetch8(m);
    int32_t offset = first & 0x3F;
    if (!(first & 0x40)) { // two bytes, a signed 14-bit offset
        offset = offset << 8 | fetch8(m);
        // 14-bit sign extension: bytes 0x3F 0xFE give 0x3FFE, which has bit 13 set and so becomes
        // -2.
        if (offset & 0x2000)
            offset -= 0x4000;
    }
    // The branch bytes have already been consumed, so when the condition does not match execution
    // just carries on.
    if (bool(first & 0x80) != condition)
        return;
    // Offsets 0 and 1 return false or true from the current routine instead of jumping.
    if (offset == 0 || offset == 1)
        return zm_return(m, uint16_t(offset));
    // The offset counts from the end of the branch bytes, less 2. With the pc at 0x1000 after the
    // branch, offset 5 jumps to 0x1003.
    m->pc = uint32_t(int32_t(m->pc) + offset - 2);
}

void zm_call(zm_machine* m, uint16_t packed, const uint16_t* args, int count, int16_t store)
{
    // A negative store means the result is discarded.
    if (packed == 0) { // calling address 0 does nothing and gives false
        if (store >= 0)
            zm_write_variable(m, uint8_t(store), 0);
        return;
    }
    const uint32_t address = zm_unpack_routine(m, packed);
    if (address >= m->size) {
        zm_fault(m, "call to 0x%05X, beyond the story", address);
        return;
    }
    // The routine's first byte is its local count; anything above 15 cannot be a routine header.
    const uint8_t locals = m->mem[address];
    if (locals > 15) {
        zm_fault(m, "call to 0x%05X, which is not a routine", address);
        return;
    }
    if (m->frames.size() >= zm_max_frames) {
        zm_fault(m, "routine calls nested more than %u deep", zm_max_frames);
        return;
    }
    zm_frame f;
    f.return_pc = m->pc;
    f.stack_base = m->sp;
    f.store = store;
    f.local_count = locals;
    f.arg_count = uint8_t(count);
    uint32_t pc = address + 1;
    // Versions 1 to 4 give each local an initial value after the count. Later versions give none,
    // so the pc starts right after the count and the locals keep zm_frame's defaults.
    if (m->version <= 4) {
        for (int k = 0; k < locals; k++, pc += 2)
            f.locals[k] = zm_read16(m, pc);
    }
    // Arguments beyond the routine's locals are dropped, but arg_count still records how many were
    // passed.
    for (int k = 0; k < count && k < locals; k++)
        f.locals[k] = args[k];
    m->frames.push_back(f);
    m->pc = pc;
}

void zm_return(zm_machine* m, uint16_t value)
{
    // The single frame left is the main routine set up by zm_reset_execution, and it cannot
    // return.
    if (m->frames.size() <= 1) {
        zm_fault(m, "return from the main routine");
        return;
    }
    // The frame is copied before pop_back, since its fields are needed after it is gone.
    const zm_frame f = m->frames.back();
    m->frames.pop_back();
    // Anything the routine left on the stack is discarded.
    m->sp = f.stack_base;
    m->pc = f.return_pc;
    if (f.store >= 0)
        zm_write_variable(m, uint8_t(f.store), value);
    else if (f.store == zm_store_interrupt)
        zm_interrupt_returned(m, value);
}

// One empty frame stands for the main routine; the stack starts empty.
void zm_reset_execution(zm_machine* m)
{
    m->sp = 0;
    m->frames.assign(1, zm_frame{});
    m->pc = m->initial_pc;
    m->instruction_pc = m->pc;
}

zm_status zm_run(zm_machine* m, uint64_t slice)
{
    if (m->state != zm_status_running)
        return m->state;
    const zm_opcode_tables& t = tables_for(m->version);
    // The slice is counted in m->work, which zm_charge advances after each step, so a call ends
    // once the work passes end or the state leaves running.
    const uint64_t end = m->work + slice;
    while (m->work < end && m->state == zm_status_running) {
        step(m, t);
        m->instructions++;
        zm_charge(m, 1);
        // since_input is reset whenever input is answered. A story that exceeds turn_budget before
        // it asks again is stopped by a fault.
        if (m->since_input > m->config.turn_budget && m->state == zm_status_running) {
            zm_fault(m, "the story ran %llu instructions without asking for input, and was stopped",
                (unsigned long long)m->config.turn_budget);
        }
    }
    return m->state;
}
