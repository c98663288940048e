// Printing, and the text opcodes of version 5: tokenise, encode_text,
// print_unicode, check_unicode, copy_table, scan_table, print_table.
#include "zmachine/zm_execute.h"
#include "zmachine/zm_lexer.h"
#include "zmachine/zm_objects.h"
#include "zmachine/zm_output.h"
#include "zmachine/zm_screen.h"
#include "zmachine/zm_state.h"
#include "zmachine/zm_text.h"

#include <cstdio>

namespace {

inline uint16_t a0(zm_machine* m) { return m->operands[0]; }

// The text follows the opcode in the instruction stream, so the pc moves past the encoded string.
void op_print(zm_machine* m) { m->pc = zm_print_encoded(m, m->pc); }

void op_print_ret(zm_machine* m)
{
    m->pc = zm_print_encoded(m, m->pc);
    zm_print_zscii(m, 13);
    // Prints a newline, then returns 1 from the current routine.
    zm_return(m, 1);
}

void op_new_line(zm_machine* m) { zm_print_zscii(m, 13); }
void op_print_addr(zm_machine* m) { zm_print_encoded(m, a0(m)); }
void op_print_paddr(zm_machine* m) { zm_print_encoded(m, zm_unpack_string(m, a0(m))); }
void op_print_char(zm_machine* m) { zm_print_zscii(m, a0(m)); }

void op_print_num(zm_machine* m)
{
    // Eight bytes hold "-32768" and its terminator.
    char text[8];
    snprintf(text, sizeof text, "%d", int(int16_t(a0(m))));
    zm_print_ascii(m, text);
}

void op_print_obj(zm_machine* m)
{
    const uint32_t name = zm_object_name(m, a0(m));
    // Object 0, and any name whose length byte is 0, prints nothing.
    if (name && zm_read8(m, name))
        zm_print_encoded(m, name + 1);
}

void op_print_unicode(zm_machine* m) { zm_print_unicode(m, a0(m)); }

// Bit 0: the host shows it (any printable character: the text is UTF-8);
// bit 1: it can be typed into a read buffer (it has a ZSCII code).
void op_check_unicode(zm_machine* m)
{
    const uint16_t ch = a0(m);
    // Control characters, the 0x7F-0x9F range and surrogates store 0.
    if (ch < 32 || (ch >= 0x7F && ch <= 0x9F) || (ch >= 0xD800 && ch <= 0xDFFF))
        return zm_store(m, 0);
    zm_store(m, uint16_t(1 | (zm_unicode_to_zscii(m, ch) ? 2 : 0)));
}

void op_tokenise(zm_machine* m)
{
    // The dictionary is 0 when it is not given; a nonzero fourth operand turns on the keep flag.
    const uint16_t dictionary = m->operand_count > 2 ? m->operands[2] : 0;
    const bool keep = m->operand_count > 3 && m->operands[3] != 0;
    zm_tokenise(m, a0(m), m->operands[1], dictionary, keep);
}

void op_encode_text(zm_machine* m)
{
    const uint16_t text = a0(m), length = m->operands[1], from = m->operands[2], coded = m->operands[3];
    uint16_t codes[16];
    int n = 0;
    // Reads up to 16 codes starting at text + from, then writes the 6 encoded bytes at `coded`.
    for (; n < length && n < 16; n++)
        codes[n] = zm_read8(m, uint32_t(text) + from + n);
    uint8_t encoded[6];
    zm_encode_text(m, codes, n, encoded);
    for (int k = 0; k < 6; k++)
        zm_write8(m, uint32_t(coded) + k, encoded[k]);
}

void op_copy_table(zm_machine* m)
{
    const uint32_t first = a0(m), second = m->operands[1];
    const int16_t size = int16_t(m->operands[2]);
    // The magnitude is the length: size -3 copies 3 bytes, always forwards.
    const uint32_t length = size < 0 ? uint32_t(-int32_t(size)) : uint32_t(size);
    zm_charge(m, length);
    // A second table of 0 fills the first with `length` zero bytes.
    if (second == 0) {
        for (uint32_t k = 0; k < length && zm_running(m); k++)
            zm_write8(m, first + k, 0);
        return;
    }
    // Backwards when the tables overlap that way, unless the size is
    // negative: then forwards whatever happens.
    if (size > 0 && second > first && second < first + length) {
        for (uint32_t k = length; k-- > 0 && zm_running(m);)
            zm_write8(m, second + k, zm_read8(m, first + k));
        return;
    }
    for (uint32_t k = 0; k < length && zm_running(m); k++)
        zm_write8(m, second + k, zm_read8(m, first + k));
}

void op_scan_table(zm_machine* m)
{
    const uint16_t x = a0(m), length = m->operands[2];
    // The default form 0x82 means word entries 2 bytes apart. Bit 7 selects words, and the low 7
    // bits give the field size.
    const uint16_t form = m->operand_count > 3 ? m->operands[3] : 0x82;
    const bool words = form & 0x80;
    const uint32_t field = form & 0x7F;
    uint32_t a = m->operands[1];
    zm_charge(m, length);
    for (uint16_t k = 0; k < length && zm_running(m); k++, a += field) {
        const uint16_t value = words ? zm_read16(m, a) : zm_read8(m, a);
        if (value == x) {
            // Stores the address of the match, cut to 16 bits, and branches.
            zm_store(m, uint16_t(a));
            return zm_branch(m, true);
        }
        if (field == 0)
            break; // every field is the same one
    }
    zm_store(m, 0);
    zm_branch(m, false);
}

void op_print_table(zm_machine* m)
{
    const uint32_t text = a0(m);
    const uint16_t width = m->operands[1];
    // The height defaults to 1 and the skip to 0. The cursor is recorded so that later rows can
    // line up under the first.
    const uint16_t height = m->operand_count > 2 ? m->operands[2] : 1;
    const uint16_t skip = m->operand_count > 3 ? m->operands[3] : 0;
    const int row = m->screen.row, column = m->screen.column;
    zm_charge(m, uint64_t(width) * height);
    uint32_t a = text;
    for (uint16_t r = 0; r < height && zm_running(m); r++) {
        if (r > 0) {
            // In window 1 each later row begins at the starting column, one line lower; set_cursor
            // counts from 1, hence the +1s. In any other window it begins with a newline.
            if (m->screen.window == 1)
                zm_screen_set_cursor(&m->screen, row + r + 1, column + 1);
            else
                zm_print_zscii(m, 13);
        }
        for (uint16_t c = 0; c < width && zm_running(m); c++)
            zm_print_zscii(m, zm_read8(m, a++));
        // Skips `skip` bytes of the table after each row.
        a += skip;
    }
}

} // namespace

void zm_fill_text(zm_opcode_tables* t, int version)
{
    t->zero[2] = op_print;
    t->zero[3] = op_print_ret;
    t->zero[11] = op_new_line;
    t->one[7] = op_print_addr;
    t->one[10] = op_print_obj;
    t->one[13] = op_print_paddr;
    t->var[5] = op_print_char;
    t->var[6] = op_print_num;
    // scan_table starts in version 4; the other text opcodes here start in version 5.
    if (version >= 4)
        t->var[23] = op_scan_table;
    if (version >= 5) {
        t->var[27] = op_tokenise;
        t->var[28] = op_encode_text;
        t->var[29] = op_copy_table;
        t->var[30] = op_print_table;
        t->ext[11] = op_print_unicode;
        t->ext[12] = op_check_unicode;
    }
}
