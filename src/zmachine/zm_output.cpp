/*
 * Routes every printed character to the machine's output streams. ZSCII, Unicode, ASCII and
 * Z-encoded text all pass through zm_print_zscii or zm_print_unicode. These send it to the
 * innermost open stream 3 table if there is one, and otherwise to the screen and the transcript.
 * Tables sit in a fixed stack of zm_stream3_depth entries, and each count is written into its
 * table's first word when the table closes. The transcript switch is copied from bit 0 of memory
 * byte 0x11, so a story that writes Flags 2 turns it on or off.
 */
#include "zmachine/zm_output.h"

#include "zmachine/zm_state.h"
#include "zmachine/zm_text.h"

namespace {

void table_put(zm_machine* m, uint16_t zscii)
{
    // The innermost open table; callers reach here only with stream3_depth nonzero. Characters
    // follow the two-byte length word, so character n lands at table + 2 + n, and zm_write8 faults
    // rather than write outside dynamic memory.
    zm_stream3& s = m->stream3[m->stream3_depth - 1];
    zm_write8(m, s.table + 2u + s.count, uint8_t(zscii));
    s.count++;
}

// Text held for the host between two inputs: a story printing more than
// this without asking for input is stopped.
constexpr size_t output_cap = 4u << 20;

void screen_and_transcript(zm_machine* m, uint32_t ch)
{
    // pending_bytes is zeroed only when the host takes the output, so this counts everything
    // printed since the last take.
    if (m->screen.pending_bytes > output_cap) {
        zm_fault(m, "the story printed more than %zu MB without asking for input", output_cap >> 20);
        return;
    }
    if (m->stream_screen)
        zm_screen_put(&m->screen, ch);
    // Only lower-window text is transcribed; text placed in the upper window, such as a status
    // line, is not.
    if (m->screen.pending.transcript_on && m->screen.window == 0) {
        zm_append_utf8(&m->screen.pending.transcript, ch);
        m->screen.pending_bytes++;
    }
}

} // namespace

void zm_print_zscii(zm_machine* m, uint16_t zscii)
{
    if (m->stream3_depth) {
        // ZSCII 0 adds nothing to the table, and a code above 255 cannot fit in a table byte, so
        // it becomes '?'.
        if (zscii != 0)
            table_put(m, zscii > 255 ? '?' : zscii);
        return;
    }
    const uint32_t ch = zm_zscii_to_unicode(m, zscii);
    if (ch) // undefined codes are dropped, not sent to the screen
        screen_and_transcript(m, ch);
}

void zm_print_codes(zm_machine* m, const std::vector<uint16_t>& codes)
{
    for (uint16_t c : codes)
        zm_print_zscii(m, c);
}

void zm_print_unicode(zm_machine* m, uint32_t ch)
{
    // Control codes below 32, the range 0x7F to 0x9F and lone surrogate halves count as
    // unprintable; U+0085, for example, is shown as '?'.
    const bool printable = ch >= 32 && !(ch >= 0x7F && ch <= 0x9F) && !(ch >= 0xD800 && ch <= 0xDFFF);
    if (m->stream3_depth) {
        // When the character is unprintable or converts to ZSCII 0, the table gets '?' instead.
        const uint16_t z = printable ? zm_unicode_to_zscii(m, ch) : 0;
        table_put(m, z ? z : '?');
        return;
    }
    screen_and_transcript(m, printable ? ch : '?');
}

void zm_print_ascii(zm_machine* m, const char* text)
{
    for (; *text; text++)
        zm_print_zscii(m, uint8_t(*text));
}

uint32_t zm_print_encoded(zm_machine* m, uint32_t address)
{
    // A buffer kept per thread and reused for every string; it is cleared first so codes from the
    // previous call do not print again.
    static thread_local std::vector<uint16_t> codes;
    codes.clear();
    const uint32_t end = zm_decode_text(m, address, &codes);
    zm_print_codes(m, codes);
    return end;
}

void zm_output_echo(zm_machine* m, const std::string& utf8, bool newline)
{
    // While a table is open the echo goes nowhere, just as printed text reaches only the table.
    if (m->stream3_depth)
        return;
    const std::string text = newline ? utf8 + "\n" : utf8;
    if (m->stream_screen)
        zm_screen_echo(&m->screen, text);
    if (m->screen.pending.transcript_on)
        m->screen.pending.transcript += text;
}

void zm_output_command(zm_machine* m, const std::string& utf8)
{
    if (m->stream_commands)
        m->screen.pending.commands += utf8;
}

void zm_output_sync_transcript(zm_machine* m)
{
    // Reading the bit back from memory keeps the transcript in step with the story, since
    // zm_write8 and zm_write16 report writes to this byte.
    m->screen.pending.transcript_on = (m->mem[0x11] & 1) != 0;
}

static void set_transcript(zm_machine* m, bool on)
{
    m->mem[0x11] = uint8_t((m->mem[0x11] & ~1) | (on ? 1 : 0));
    zm_output_sync_transcript(m);
}

void zm_output_stream(zm_machine* m, int16_t number, uint16_t table)
{
    switch (number) {
    case 1:
    case -1:
        // Positive numbers select a stream and negative ones deselect it, so one case serves both
        // signs.
        m->stream_screen = number > 0;
        break;
    case 2:
    case -2:
        set_transcript(m, number > 0);
        break;
    case 3:
        // Opening one more table than the stack holds halts the machine rather than overwriting
        // memory past the array.
        if (m->stream3_depth == zm_stream3_depth) {
            zm_fault(m, "output stream 3 opened more than %d times at once", zm_stream3_depth);
            return;
        }
        m->stream3[m->stream3_depth++] = zm_stream3{table, 0};
        break;
    case -3:
        if (m->stream3_depth) {
            // Closing pops the innermost table and stores its character count in the table's first
            // word; closing with none open does nothing.
            const zm_stream3 s = m->stream3[--m->stream3_depth];
            zm_write16(m, s.table, s.count);
        }
        break;
    case 4:
    case -4:
        m->stream_commands = number > 0;
        break;
    default:
        break; // 0 and unknown streams: nothing
    }
}

void zm_output_reset(zm_machine* m)
{
    // The open tables are dropped without their counts being written back.
    m->stream3_depth = 0;
}
