// Routine calls and returns, catch and throw.
#include "zmachine/zm_execute.h"
#include "zmachine/zm_state.h"

namespace {

void call_storing(zm_machine* m)
{
    // The store-variable byte follows the operands, so it is fetched before the call. Operand 0 is
    // the routine and the rest are its arguments.
    const uint8_t store = zm_fetch_byte(m);
    zm_call(m, m->operands[0], m->operands + 1, m->operand_count - 1, store);
}

void call_discarding(zm_machine* m)
{
    // The routine's result is dropped.
    zm_call(m, m->operands[0], m->operands + 1, m->operand_count - 1, zm_store_discard);
}

void op_ret(zm_machine* m) { zm_return(m, m->operands[0]); }
void op_rtrue(zm_machine* m) { zm_return(m, 1); }
void op_rfalse(zm_machine* m) { zm_return(m, 0); }
void op_ret_popped(zm_machine* m) { zm_return(m, zm_pop(m)); }

// A frame is named by how many frames there are while it runs.
void op_catch(zm_machine* m)
{
    // throw later cuts the frame stack back to this count.
    zm_store(m, uint16_t(m->frames.size()));
}

void op_throw(zm_machine* m)
{
    const uint16_t frame = m->operands[1];
    // Frame numbers below 2, or deeper than the current stack, are rejected.
    if (frame < 2 || frame > m->frames.size())
        return zm_fault(m, "throw to frame %u, which is not running", frame);
    // Dropping the deeper frames makes the return come from the catching routine, as if that
    // routine returned the value.
    m->frames.resize(frame);
    zm_return(m, m->operands[0]);
}

void op_check_arg_count(zm_machine* m)
{
    // Branches when argument number operand 0 was among those passed to the current routine.
    zm_branch(m, m->operands[0] <= m->frames.back().arg_count);
}

} // namespace

void zm_fill_calls(zm_opcode_tables* t, int version)
{
    t->var[0] = call_storing; // call, call_vs
    t->zero[0] = op_rtrue;
    t->zero[1] = op_rfalse;
    t->zero[8] = op_ret_popped;
    t->one[11] = op_ret;
    // The call forms that store a result start in version 4; the discarding forms, catch, throw
    // and check_arg_count start in version 5.
    if (version >= 4) {
        t->two[25] = call_storing; // call_2s
        t->one[8] = call_storing;  // call_1s
        t->var[12] = call_storing; // call_vs2
    }
    if (version >= 5) {
        t->two[26] = call_discarding; // call_2n
        t->one[15] = call_discarding; // call_1n
        t->var[25] = call_discarding; // call_vn
        t->var[26] = call_discarding; // call_vn2
        t->zero[9] = op_catch;
        t->two[28] = op_throw;
        t->var[31] = op_check_arg_count;
    }
}
