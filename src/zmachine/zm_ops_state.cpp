// Saving, restoring, undo, restart, verify and quit: the story's opcodes
// and the host's own entry points.
#include "zmachine/zm_execute.h"
#include "zmachine/zm_output.h"
#include "zmachine/zm_quetzal.h"
#include "zmachine/zm_state.h"

#include <cstring>

namespace {

// Total byte cap passed to zm_undo_push along with the depth limit.
constexpr size_t game_undo_bytes = 1u << 20;

// The result of a save or restore instruction: a branch in versions 1-3,
// a stored number later.
void conclude(zm_machine* m, uint16_t value)
{
    if (m->version <= 3)
        zm_branch(m, value != 0);
    else
        zm_store(m, value);
}

// The file name a version 5 save or restore suggests (a length byte, then
// the characters), or "".
std::string suggested_name(zm_machine* m, int operand)
{
    std::string name;
    // A missing or zero operand gives an empty name. A length byte of 0 does too.
    if (m->operand_count <= operand || m->operands[operand] == 0)
        return name;
    const uint32_t a = m->operands[operand];
    const int length = zm_read8(m, a);
    for (int k = 0; k < length && zm_running(m); k++)
        name.push_back(char(zm_read8(m, a + 1 + k)));
    return name;
}

bool auxiliary(const zm_machine* m)
{
    // Version 5 save and restore with table and length operands act on a memory table instead of
    // the whole game.
    return m->version >= 5 && m->operand_count >= 2;
}

void save_auxiliary(zm_machine* m)
{
    const uint32_t table = m->operands[0], length = m->operands[1];
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < length && zm_running(m); k++)
        bytes.push_back(zm_read8(m, table + k));
    const std::string name = suggested_name(m, 2);
    const zm_host& h = m->config.host;
    // Stores 1 only when the host callback exists and returns 0.
    const bool ok = zm_running(m) && h.save && h.save(h.user, zm_file_auxiliary, name, bytes) == 0;
    zm_store(m, ok ? 1 : 0);
}

void restore_auxiliary(zm_machine* m)
{
    const uint32_t table = m->operands[0], length = m->operands[1];
    const std::string name = suggested_name(m, 2);
    std::vector<uint8_t> bytes;
    const zm_host& h = m->config.host;
    if (!h.restore || h.restore(h.user, zm_file_auxiliary, name, &bytes) != 0)
        return zm_store(m, 0);
    // At most `length` bytes are written: a 10-byte file restored into a 4-byte table writes 4 and
    // stores 4.
    const uint32_t n = uint32_t(std::min<size_t>(bytes.size(), length));
    for (uint32_t k = 0; k < n && zm_running(m); k++)
        zm_write8(m, table + k, bytes[k]);
    zm_store(m, uint16_t(n));
}

void op_save(zm_machine* m)
{
    if (auxiliary(m))
        return save_auxiliary(m);
    const zm_host& h = m->config.host;
    // Saving is refused inside an interrupt routine or when the host gives no save callback.
    if (m->input.in_interrupt || !h.save)
        return conclude(m, 0);
    zm_snapshot s;
    // The snapshot is marked zm_resume_saved, so the restore that uses it reports 2 through this
    // same instruction.
    zm_snapshot_take(m, m->pc, zm_resume_saved, &s);
    std::vector<uint8_t> bytes;
    zm_quetzal_write(m, s, &bytes);
    const std::string name = m->version >= 5 ? suggested_name(m, 2) : std::string();
    conclude(m, h.save(h.user, zm_file_save, name, bytes) == 0 ? 1 : 0);
}

// Puts a restored snapshot in place and finishes the instruction that made
// it: a save gives 2 ("restored"), an input instruction runs again.
void resume(zm_machine* m, const zm_snapshot& s)
{
    zm_snapshot_apply(m, s);
    // In version 3 the upper window is reset to zero lines.
    if (m->version == 3)
        zm_screen_split(&m->screen, 0, false);
    if (s.resume == zm_resume_saved)
        conclude(m, 2);
}

void op_restore(zm_machine* m)
{
    if (auxiliary(m))
        return restore_auxiliary(m);
    const zm_host& h = m->config.host;
    std::vector<uint8_t> bytes;
    // A full restore asks the host with an empty name.
    if (m->input.in_interrupt || !h.restore || h.restore(h.user, zm_file_save, "", &bytes) != 0)
        return conclude(m, 0);
    zm_snapshot s;
    std::string error;
    if (zm_quetzal_read(m, bytes.data(), bytes.size(), &s, &error) != 0) {
        // A bad file prints the reason on its own line and reports failure; the snapshot is never
        // applied.
        zm_print_ascii(m, ("[Cannot restore: " + error + ".]").c_str());
        zm_print_zscii(m, 13);
        return conclude(m, 0);
    }
    resume(m, s);
}

void op_save_undo(zm_machine* m)
{
    // When undo is off (depth 0 or less) it stores 0xFFFF; during an interrupt it stores 0.
    if (m->input.in_interrupt || m->config.undo_depth <= 0)
        return zm_store(m, m->config.undo_depth <= 0 ? 0xFFFF : 0);
    zm_snapshot s;
    zm_snapshot_take(m, m->pc, zm_resume_saved, &s);
    zm_undo_push(&m->game_undo, std::move(s), m->config.undo_depth, game_undo_bytes);
    zm_store(m, 1);
}

void op_restore_undo(zm_machine* m)
{
    zm_snapshot s;
    // On success resume makes the matching save_undo report 2.
    if (m->input.in_interrupt || !zm_undo_pop(&m->game_undo, &s))
        return zm_store(m, 0);
    resume(m, s);
}

// Declared here and defined in the second anonymous namespace below; both are the same unnamed
// namespace of this file.
void restart_story(zm_machine* m);
void op_restart(zm_machine* m) { restart_story(m); }
void op_quit(zm_machine* m) { m->state = zm_status_quit; }

void op_verify(zm_machine* m)
{
    // Compares the computed checksum with the header word at 0x1C of the story as loaded.
    zm_branch(m, m->checksum == uint16_t(m->original[0x1C] << 8 | m->original[0x1D]));
}

} // namespace

namespace {

// The story as loaded, running from its first instruction.
void restart_story(zm_machine* m)
{
    // The charge scales with the bytes copied: 16 KB of dynamic memory costs 1024.
    zm_charge(m, m->dynamic_end / 16);
    // Only the low two bits of header byte 0x11 survive, and they are written back once the copy
    // is done.
    const uint8_t flags2 = m->mem[0x11] & 3; // transcript and fixed pitch survive
    memcpy(m->mem, m->original.data(), m->dynamic_end);
    m->mem[0x11] = uint8_t((m->mem[0x11] & ~3) | flags2);
    zm_reset_execution(m);
    zm_output_reset(m);
    zm_screen_erase(&m->screen, -1);
    m->screen.style = 0;
    m->screen.font = 1;
    m->screen.foreground = m->screen.background = zm_colour_default;
    zm_random_seed(&m->random, 0);
    m->input.wait = zm_wait_none;
    m->input.in_interrupt = false;
    // The copy overwrote the interpreter's header fields, so they are written again.
    zm_write_interpreter_header(m);
    m->state = zm_status_running;
}

} // namespace

void zm_restart(zm_machine* m)
{
    restart_story(m);
    // The host entry point also zeroes since_input, which the story's restart opcode leaves alone.
    m->since_input = 0;
}

int zm_save(zm_machine* m, std::vector<uint8_t>* quetzal)
{
    // Works only while the story waits for a line or a key, outside interrupts. The snapshot is
    // taken at the input instruction with zm_resume_input, so a restore runs that instruction
    // again. Returns 0 or -1.
    if ((m->state != zm_status_line && m->state != zm_status_key) || m->input.in_interrupt)
        return -1;
    zm_snapshot s;
    zm_snapshot_take(m, m->input.instruction_pc, zm_resume_input, &s);
    zm_quetzal_write(m, s, quetzal);
    return 0;
}

int zm_restore(zm_machine* m, const uint8_t* quetzal, size_t size, std::string* error)
{
    // Refused while the machine is halted or inside an interrupt.
    if (m->state == zm_status_halted || m->input.in_interrupt) {
        *error = "the story cannot be restored now";
        return -1;
    }
    zm_snapshot s;
    // Invalid data fails before anything is applied.
    if (zm_quetzal_read(m, quetzal, size, &s, error) != 0)
        return -1;
    m->instruction_pc = s.pc;
    resume(m, s);
    m->since_input = 0;
    return 0;
}

void zm_fill_state(zm_opcode_tables* t, int version)
{
    t->zero[7] = op_restart;
    t->zero[10] = op_quit;
    // Versions 1-4 use the zero-operand save and restore; version 5 and later use the extended
    // table.
    if (version <= 4) {
        t->zero[5] = op_save;
        t->zero[6] = op_restore;
    }
    if (version >= 3)
        t->zero[13] = op_verify;
    if (version >= 5) {
        t->ext[0] = op_save;
        t->ext[1] = op_restore;
        t->ext[9] = op_save_undo;
        t->ext[10] = op_restore_undo;
    }
}
