// Windows, cursor, styles, colours, fonts, streams and the status line.
#include "zmachine/zm_colours.h"
#include "zmachine/zm_execute.h"
#include "zmachine/zm_objects.h"
#include "zmachine/zm_output.h"
#include "zmachine/zm_state.h"
#include "zmachine/zm_status.h"

namespace {

inline uint16_t a0(zm_machine* m) { return m->operands[0]; }

void op_split_window(zm_machine* m)
{
    // The last argument is true only for version 3.
    zm_screen_split(&m->screen, int16_t(a0(m)), m->version == 3);
}

void op_set_window(zm_machine* m) { zm_screen_select(&m->screen, int16_t(a0(m))); }
void op_erase_window(zm_machine* m) { zm_screen_erase(&m->screen, int16_t(a0(m))); }

void op_erase_line(zm_machine* m)
{
    // Only 1 acts; any other value does nothing.
    if (a0(m) == 1)
        zm_screen_erase_line(&m->screen);
}

void op_set_cursor(zm_machine* m)
{
    zm_screen_set_cursor(&m->screen, int16_t(a0(m)), int16_t(m->operands[1]));
}

void op_get_cursor(zm_machine* m)
{
    // screen.row and column count from 0, while the story's table holds them from 1.
    zm_write16(m, a0(m), uint16_t(m->screen.row + 1));
    zm_write16(m, a0(m) + 2u, uint16_t(m->screen.column + 1));
}

void op_set_text_style(zm_machine* m) { zm_screen_set_style(&m->screen, a0(m)); }
void op_buffer_mode(zm_machine*) {} // the host wraps the lower window itself

// One colour of set_colour: 0 keeps it, 1 the default, 2-12 the standard set.
void apply_colour(int number, int16_t* colour)
{
    // Any number that zm_colour_true does not map to 0 or above (0 among them) leaves the colour
    // as it was.
    if (number == 1)
        *colour = zm_colour_default;
    else if (zm_colour_true(number) >= 0)
        *colour = zm_colour_true(number);
}

void op_set_colour(zm_machine* m)
{
    apply_colour(int16_t(a0(m)), &m->screen.foreground);
    apply_colour(int16_t(m->operands[1]), &m->screen.background);
}

void apply_true_colour(int16_t value, int16_t* colour)
{
    // Values below -1 leave the colour as it was.
    if (value == -1)
        *colour = zm_colour_default;
    else if (value >= 0)
        *colour = value;
}

void op_set_true_colour(zm_machine* m)
{
    apply_true_colour(int16_t(a0(m)), &m->screen.foreground);
    apply_true_colour(int16_t(m->operands[1]), &m->screen.background);
}

// Fonts 1 (normal) and 4 (fixed pitch); no picture or graphics font.
void op_set_font(zm_machine* m)
{
    const uint16_t font = a0(m);
    const int current = m->screen.font;
    // An unsupported font stores 0 and changes nothing. Font 0 only reports the current font.
    if (font != 0 && font != 1 && font != 4)
        return zm_store(m, 0);
    if (font != 0)
        m->screen.font = font;
    zm_store(m, uint16_t(current));
}

void op_output_stream(zm_machine* m)
{
    // The second operand is passed only when it was given, and 0 stands in otherwise.
    zm_output_stream(m, int16_t(a0(m)), m->operand_count > 1 ? m->operands[1] : 0);
}

void op_input_stream(zm_machine*) {} // the keyboard only: commands come from the host
void op_sound_effect(zm_machine*) {} // no sound

void op_show_status(zm_machine* m) { zm_update_status_line(m); }

} // namespace

void zm_fill_screen(zm_opcode_tables* t, int version)
{
    t->var[19] = op_output_stream;
    if (version >= 3) {
        t->var[10] = op_split_window;
        t->var[11] = op_set_window;
        t->var[20] = op_input_stream;
        t->var[21] = op_sound_effect;
    }
    // From version 4 on, show_status is wired to a handler that does nothing.
    if (version <= 3)
        t->zero[12] = op_show_status;
    else
        t->zero[12] = op_buffer_mode; // a stray show_status does nothing
    if (version >= 4) {
        t->var[13] = op_erase_window;
        t->var[14] = op_erase_line;
        t->var[15] = op_set_cursor;
        t->var[16] = op_get_cursor;
        t->var[17] = op_set_text_style;
        t->var[18] = op_buffer_mode;
    }
    if (version >= 5) {
        t->two[27] = op_set_colour;
        t->ext[4] = op_set_font;
        t->ext[13] = op_set_true_colour;
    }
}
