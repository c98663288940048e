/*
 * Carries out the read and read_char instructions and the host's answers to them. An opcode
 * records its request in m->input and switches the state to a line or key wait, which ends
 * zm_run's loop. The host then answers with zm_answer_line, zm_answer_key or zm_answer_timeout.
 * The first two write the result into story memory, store it where the version needs it, and set
 * the state back to running. A timeout calls the story's timer routine, and zm_interrupt_returned
 * receives its value and either goes on waiting or ends the read. Each line read also pushes a
 * snapshot onto the host undo history, which zm_undo pops to go back one turn.
 */
#include "zmachine/zm_input.h"

#include "zmachine/zm_execute.h"
#include "zmachine/zm_lexer.h"
#include "zmachine/zm_output.h"
#include "zmachine/zm_state.h"
#include "zmachine/zm_status.h"
#include "zmachine/zm_text.h"

namespace {

// Bytes of host memory the host undo history may take.
constexpr size_t host_undo_bytes = 1u << 20;

// The caller must ensure *at < s.size(). A stray continuation byte or a cut-short sequence gives
// U+FFFD. For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
uint32_t next_utf8(const std::string& s, size_t* at)
{
    const uint8_t b = uint8_t(s[(*at)++]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t ch = extra == 3 ? b & 7 : extra == 2 ? b & 15 : extra == 1 ? b & 31 : b;
    if (b >= 0x80 && b < 0xC0)
        return 0xFFFD;
    for (; extra > 0 && *at < s.size() && (uint8_t(s[*at]) & 0xC0) == 0x80; extra--)
        ch = ch << 6 | (uint8_t(s[(*at)++]) & 63);
    return extra ? 0xFFFD : ch;
}

// The line as input codes for the buffer: lower case, nothing the story
// cannot store.
std::vector<uint16_t> line_codes(const zm_machine* m, const std::string& utf8)
{
    std::vector<uint16_t> codes;
    for (size_t at = 0; at < utf8.size();) {
        const uint32_t ch = next_utf8(utf8, &at);
        if (ch == '\n' || ch == '\r')
            continue;
        const uint16_t z = zm_unicode_to_zscii(m, ch);
        // Characters with no ZSCII code (0), and any that map to 13, are dropped.
        if (z && z != 13)
            codes.push_back(zm_zscii_lower(m, z));
    }
    return codes;
}

std::string codes_text(const zm_machine* m, const uint16_t* codes, size_t n)
{
    std::string text;
    for (size_t k = 0; k < n; k++)
        if (uint32_t u = zm_zscii_to_unicode(m, codes[k]))
            zm_append_utf8(&text, u);
    return text;
}

bool is_function_key(uint16_t c)
{
    // These are the function-key codes that a 255 in the terminator table allows.
    return (c >= 129 && c <= 154) || (c >= 252 && c <= 254);
}

void begin_wait(zm_machine* m, zm_wait wait)
{
    m->input.wait = wait;
    m->input.instruction_pc = m->instruction_pc;
    // Each request gets a new number.
    m->input.request.wait_number++;
    m->state = wait == zm_wait_line ? zm_status_line : zm_status_key;
}

void end_wait(zm_machine* m)
{
    m->input.wait = zm_wait_none;
    m->input.partial.clear();
    // The turn budget counts again from here.
    m->since_input = 0;
    m->state = zm_status_running;
    zm_screen_input_done(&m->screen);
}

void set_timer(zm_machine* m, int time_operand)
{
    // A timer needs version 4 or later and both the time operand and the routine operand present
    // and nonzero. For read (time_operand 2) that means four operands. A time of 10 is one second,
    // in tenths.
    const bool timed = m->version >= 4 && m->operand_count > time_operand + 1 && m->operands[time_operand]
                    && m->operands[time_operand + 1];
    m->input.routine = timed ? m->operands[time_operand + 1] : 0;
    m->input.request.timeout_tenths = timed ? m->operands[time_operand] : 0;
}

void op_read(zm_machine* m)
{
    // The timer routine's return is what ends or resumes this wait, so a new read from inside it
    // is refused.
    if (m->input.in_interrupt)
        return zm_fault(m, "input asked for inside a timer routine");
    zm_update_status_line(m);
    zm_input_state& in = m->input;
    in.text = m->operands[0];
    in.parse = m->operand_count > 1 ? m->operands[1] : 0;
    set_timer(m, 2);
    zm_request& r = in.request;
    // Byte 0 of the text buffer is its capacity.
    const int capacity = zm_read8(m, in.text);
    r.leftover.clear();
    r.terminators.clear();
    if (m->version >= 5) {
        // From version 5, byte 1 counts characters already in the buffer. They are offered back as
        // leftover text, and the room left shrinks: capacity 20 with 5 present leaves 15.
        const int existing = std::min<int>(zm_read8(m, in.text + 1u), capacity);
        std::vector<uint16_t> codes;
        for (int k = 0; k < existing; k++)
            codes.push_back(zm_read8(m, in.text + 2u + k));
        r.leftover = codes_text(m, codes.data(), codes.size());
        r.max_length = capacity - existing;
        // The terminator table ends at a zero byte, at 64 entries, or at a fault; a table address
        // of 0 means there is none.
        for (uint32_t a = m->terminators; a && r.terminators.size() < 64; a++) {
            const uint8_t c = zm_read8(m, a);
            if (c == 0 || !zm_running(m))
                break;
            r.terminators.push_back(c);
        }
    } else {
        // Before version 5 the capacity includes the terminating zero, so capacity 20 allows 19
        // characters.
        r.max_length = capacity > 0 ? capacity - 1 : 0;
    }
    // Reading the buffer or the table may have faulted.
    if (!zm_running(m))
        return;
    begin_wait(m, zm_wait_line);
    zm_snapshot checkpoint;
    // The snapshot is taken after begin_wait, so restoring it comes back to this read. The history
    // keeps undo_depth + 1 snapshots because the newest one is the current turn.
    zm_snapshot_take(m, m->instruction_pc, zm_resume_input, &checkpoint);
    zm_undo_push(&m->host_undo, std::move(checkpoint), m->config.undo_depth + 1, host_undo_bytes);
}

void op_read_char(zm_machine* m)
{
    if (m->input.in_interrupt)
        return zm_fault(m, "input asked for inside a timer routine");
    // read_char's time operand comes at index 1.
    set_timer(m, 1);
    m->input.request.max_length = 1;
    m->input.request.leftover.clear();
    m->input.request.terminators.clear();
    begin_wait(m, zm_wait_key);
}

bool allowed_terminator(const zm_machine* m, uint16_t terminator)
{
    // 13 (return) and 0 (a timer ending the read) are always allowed.
    if (terminator == 13 || terminator == 0)
        return true;
    for (uint16_t t : m->input.request.terminators)
        if (t == terminator || (t == 255 && is_function_key(terminator)))
            return true;
    return false;
}

// Writes the line into the text buffer, echoes it, tokenises it and
// finishes the read instruction.
void finish_line(zm_machine* m, const std::vector<uint16_t>& typed, uint16_t terminator)
{
    zm_input_state& in = m->input;
    end_wait(m);
    const int capacity = zm_read8(m, in.text);
    size_t stored = 0;
    if (m->version >= 5) {
        const int existing = std::min<int>(zm_read8(m, in.text + 1u), capacity);
        // From version 5 the typed codes are appended after the existing ones and byte 1 is
        // updated. With capacity 20, 5 existing and 30 typed, 15 are stored and byte 1 becomes 20,
        // with no zero written.
        stored = std::min<size_t>(typed.size(), size_t(capacity - existing));
        for (size_t k = 0; k < stored; k++)
            zm_write8(m, in.text + 2u + existing + k, uint8_t(typed[k]));
        zm_write8(m, in.text + 1u, uint8_t(existing + stored));
    } else {
        // Before version 5 the text starts at byte 1 and ends with a zero.
        stored = std::min<size_t>(typed.size(), size_t(capacity > 0 ? capacity - 1 : 0));
        for (size_t k = 0; k < stored; k++)
            zm_write8(m, in.text + 1u + k, uint8_t(typed[k]));
        zm_write8(m, in.text + 1u + stored, 0);
    }
    // What is echoed and logged is only what was stored, not everything that was typed.
    const std::string text = codes_text(m, typed.data(), stored);
    zm_output_echo(m, text, terminator == 13);
    zm_output_command(m, text + "\n");
    // Tokenising happens only when a parse buffer was given.
    if (in.parse != 0 && zm_running(m))
        zm_tokenise(m, in.text, in.parse, 0, false);
    // Only version 5 and later store the terminator.
    if (m->version >= 5)
        zm_store(m, terminator);
}

void finish_key(zm_machine* m, uint16_t key)
{
    // Only printable ASCII keys are passed to zm_output_command.
    if (key >= 32 && key <= 126)
        zm_output_command(m, std::string(1, char(key)));
    end_wait(m);
    zm_store(m, key);
}

} // namespace

int zm_answer_line(zm_machine* m, const std::string& utf8, uint16_t terminator)
{
    if (m->state != zm_status_line)
        return -1;
    // A terminator that the story did not allow, or 0 (which only the timer path may use), becomes
    // return.
    if (!allowed_terminator(m, terminator) || terminator == 0)
        terminator = 13;
    finish_line(m, line_codes(m, utf8), terminator);
    return 0;
}

int zm_answer_key(zm_machine* m, uint16_t zscii)
{
    if (m->state != zm_status_key)
        return -1;
    // Line feed counts as return, and codes above 1023 are replaced by '?'.
    if (zscii == 10)
        zscii = 13;
    finish_key(m, zscii > 1023 ? '?' : zscii);
    return 0;
}

int zm_answer_timeout(zm_machine* m, const std::string& partial)
{
    // Valid only while a line or key is awaited and a timer routine was given.
    if ((m->state != zm_status_line && m->state != zm_status_key) || m->input.routine == 0)
        return -1;
    m->input.partial = partial;
    m->input.in_interrupt = true;
    m->state = zm_status_running;
    // A run the host started, as an answer starts one: a player who thinks
    // for long is not a story that runs for long.
    m->since_input = 0;
    // zm_store_interrupt marks the frame so that zm_return hands the routine's value to
    // zm_interrupt_returned instead of storing it.
    zm_call(m, m->input.routine, nullptr, 0, zm_store_interrupt);
    return 0;
}

void zm_interrupt_returned(zm_machine* m, uint16_t value)
{
    zm_input_state& in = m->input;
    in.in_interrupt = false;
    // A nonzero value ends the read: a line ends with the partial text and terminator 0, a key
    // read with key 0.
    if (value == 0) { // go on waiting
        m->state = in.wait == zm_wait_line ? zm_status_line : zm_status_key;
        return;
    }
    if (in.wait == zm_wait_line)
        finish_line(m, line_codes(m, in.partial), 0);
    else
        finish_key(m, 0);
}

int zm_undo(zm_machine* m)
{
    // Two snapshots are needed: the current turn's and the one to go back to.
    if (m->state != zm_status_line || m->input.in_interrupt || m->host_undo.items.size() < 2)
        return -1;
    zm_snapshot current, previous;
    zm_undo_pop(&m->host_undo, &current);
    zm_undo_pop(&m->host_undo, &previous); // the read runs again and keeps it anew
    zm_snapshot_apply(m, previous);
    m->since_input = 0;
    // In version 3, the restore is followed by a split of 0 lines.
    if (m->version == 3)
        zm_screen_split(&m->screen, 0, false);
    return 0;
}

int zm_undo_count(const zm_machine* m)
{
    // The newest snapshot is the current turn, so it does not count as an undo.
    return m->host_undo.items.empty() ? 0 : int(m->host_undo.items.size()) - 1;
}

void zm_fill_input(zm_opcode_tables* t, int version)
{
    // read is VAR 4 in every version; read_char is VAR 22 and only from version 4.
    t->var[4] = op_read;
    if (version >= 4)
        t->var[22] = op_read_char;
}
