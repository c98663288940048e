// Arithmetic, logic, comparisons, variables, memory words and bytes, jumps.
#include "zmachine/zm_execute.h"
#include "zmachine/zm_state.h"

namespace {

// Reads the 16-bit word as signed for the signed opcodes: 0xFFFF becomes -1.
inline int16_t s16(uint16_t v)
{
    return int16_t(v);
}

inline uint16_t& a0(zm_machine* m) { return m->operands[0]; }
inline uint16_t& a1(zm_machine* m) { return m->operands[1]; }

// The cast wraps the result modulo 65536.
void op_add(zm_machine* m) { zm_store(m, uint16_t(a0(m) + a1(m))); }
void op_sub(zm_machine* m) { zm_store(m, uint16_t(a0(m) - a1(m))); }
// The product is formed in 32 bits and only its low 16 bits are kept: -2 * 3 stores 0xFFFA.
void op_mul(zm_machine* m) { zm_store(m, uint16_t(int32_t(s16(a0(m))) * s16(a1(m)))); }
void op_and(zm_machine* m) { zm_store(m, a0(m) & a1(m)); }
void op_or(zm_machine* m) { zm_store(m, a0(m) | a1(m)); }
void op_not(zm_machine* m) { zm_store(m, uint16_t(~a0(m))); }

void op_div(zm_machine* m)
{
    // Division by zero faults and stores nothing.
    if (a1(m) == 0)
        return zm_fault(m, "division by zero");
    // -7 / 2 stores -3.
    zm_store(m, uint16_t(int32_t(s16(a0(m))) / s16(a1(m)))); // truncates toward zero
}

void op_mod(zm_machine* m)
{
    if (a1(m) == 0)
        return zm_fault(m, "remainder after division by zero");
    // The remainder takes the sign of the dividend: -7 % 2 stores 0xFFFF.
    zm_store(m, uint16_t(int32_t(s16(a0(m))) % s16(a1(m))));
}

// A positive count shifts left, a negative one shifts right without sign, and 16 places or more in
// either direction give 0: 0x8000 by -1 gives 0x4000.
void op_log_shift(zm_machine* m)
{
    const int places = s16(a1(m));
    if (places >= 16 || places <= -16)
        return zm_store(m, 0);
    zm_store(m, uint16_t(places >= 0 ? a0(m) << places : a0(m) >> -places));
}

// Right shifts keep the sign: 0x8000 by -1 gives 0xC000, and a shift of -16 or beyond gives 0xFFFF
// for negatives and 0 otherwise.
void op_art_shift(zm_machine* m)
{
    const int places = s16(a1(m));
    const int32_t value = s16(a0(m));
    if (places >= 16)
        return zm_store(m, 0);
    if (places <= -16)
        return zm_store(m, value < 0 ? 0xFFFF : 0);
    zm_store(m, uint16_t(places >= 0 ? uint32_t(value) << places : uint32_t(value >> -places)));
}

void op_je(zm_machine* m)
{
    if (m->operand_count < 2)
        return zm_fault(m, "je needs two operands or more");
    bool equal = false;
    // Branches when the first operand equals any of the others.
    for (int k = 1; k < m->operand_count; k++)
        equal = equal || a0(m) == m->operands[k];
    zm_branch(m, equal);
}

void op_jl(zm_machine* m) { zm_branch(m, s16(a0(m)) < s16(a1(m))); }
void op_jg(zm_machine* m) { zm_branch(m, s16(a0(m)) > s16(a1(m))); }
void op_jz(zm_machine* m) { zm_branch(m, a0(m) == 0); }
// Branches when every bit set in the second operand is also set in the first.
void op_test(zm_machine* m) { zm_branch(m, (a0(m) & a1(m)) == a1(m)); }

void op_jump(zm_machine* m)
{
    // The offset counts from the address after the instruction, less 2, so an offset of 2 just
    // goes on to the next instruction.
    m->pc = uint32_t(int32_t(m->pc) + s16(a0(m)) - 2);
}

// inc, dec and their checks read and write a variable in place.
int16_t step_variable(zm_machine* m, int delta)
{
    // The operand names a variable rather than giving a value. The result wraps, so 32767 + 1
    // becomes -32768.
    const uint8_t var = uint8_t(a0(m));
    const int16_t value = int16_t(s16(zm_peek_variable(m, var)) + delta);
    zm_poke_variable(m, var, uint16_t(value));
    return value;
}

void op_inc(zm_machine* m) { step_variable(m, 1); }
void op_dec(zm_machine* m) { step_variable(m, -1); }
// Both compare signed, using the variable's new value.
void op_inc_chk(zm_machine* m) { zm_branch(m, step_variable(m, 1) > s16(a1(m))); }
void op_dec_chk(zm_machine* m) { zm_branch(m, step_variable(m, -1) < s16(a1(m))); }

void op_store(zm_machine* m) { zm_poke_variable(m, uint8_t(a0(m)), a1(m)); }
void op_load(zm_machine* m) { zm_store(m, zm_peek_variable(m, uint8_t(a0(m)))); }
void op_push(zm_machine* m) { zm_push(m, a0(m)); }
void op_pop(zm_machine* m) { zm_pop(m); }

void op_pull(zm_machine* m)
{
    const uint16_t value = zm_pop(m);
    zm_poke_variable(m, uint8_t(a0(m)), value);
}

// Array addresses are 16-bit: what lies past 64K is not byte-addressable.
void op_loadw(zm_machine* m) { zm_store(m, zm_read16(m, uint16_t(a0(m) + 2 * a1(m)))); }
void op_loadb(zm_machine* m) { zm_store(m, zm_read8(m, uint16_t(a0(m) + a1(m)))); }
// The third operand is the value to store, and the address wraps at 16 bits just as loadw's does.
void op_storew(zm_machine* m) { zm_write16(m, uint16_t(a0(m) + 2 * a1(m)), m->operands[2]); }
void op_storeb(zm_machine* m) { zm_write8(m, uint16_t(a0(m) + a1(m)), uint8_t(m->operands[2])); }

void op_nop(zm_machine*) {}
void op_piracy(zm_machine* m) { zm_branch(m, true); }

void op_random(zm_machine* m)
{
    // A positive range stores the result of zm_random_next. Zero reseeds with 0, a negative range
    // enters predictable mode with its magnitude, and both of those store 0.
    const int16_t range = s16(a0(m));
    if (range > 0)
        return zm_store(m, zm_random_next(&m->random, uint16_t(range)));
    if (range == 0)
        zm_random_seed(&m->random, 0);
    else
        zm_random_predictable(&m->random, uint32_t(-int32_t(range)));
    zm_store(m, 0);
}

} // namespace

// Fills each operand-count table by opcode number. Some slots change meaning by version: one[15]
// is not only up to version 4, and zero[9] is pop only up to version 4; later versions fill those
// slots in other files.
void zm_fill_arithmetic(zm_opcode_tables* t, int version)
{
    t->two[1] = op_je;
    t->two[2] = op_jl;
    t->two[3] = op_jg;
    t->two[4] = op_dec_chk;
    t->two[5] = op_inc_chk;
    t->two[7] = op_test;
    t->two[8] = op_or;
    t->two[9] = op_and;
    t->two[13] = op_store;
    t->two[15] = op_loadw;
    t->two[16] = op_loadb;
    t->two[20] = op_add;
    t->two[21] = op_sub;
    t->two[22] = op_mul;
    t->two[23] = op_div;
    t->two[24] = op_mod;
    t->one[0] = op_jz;
    t->one[5] = op_inc;
    t->one[6] = op_dec;
    t->one[12] = op_jump;
    t->one[14] = op_load;
    if (version <= 4)
        t->one[15] = op_not;
    t->zero[4] = op_nop;
    if (version <= 4)
        t->zero[9] = op_pop;
    if (version >= 5)
        t->zero[15] = op_piracy;
    t->var[1] = op_storew;
    t->var[2] = op_storeb;
    t->var[7] = op_random;
    t->var[8] = op_push;
    t->var[9] = op_pull;
    if (version >= 5) {
        t->var[24] = op_not;
        t->ext[2] = op_log_shift;
        t->ext[3] = op_art_shift;
    }
}
