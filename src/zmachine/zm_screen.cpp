/*
 * Holds the screen model the host draws from. Lower-window text collects in pending.runs, with a
 * new run at each change of style or colour. Upper-window text is written cell by cell into grid
 * at its own cursor. seen_rows keeps the deepest split since the last input, so a box drawn and
 * then unsplit stays visible until zm_screen_input_done trims it. zm_screen_take passes the
 * pending output and the first seen_rows grid rows to the host, then starts a fresh record that
 * keeps only the status line and the transcript setting.
 */
#include "zmachine/zm_screen.h"

#include <algorithm>

void zm_append_utf8(std::string* s, uint32_t ch)
{
    // Standard UTF-8 by size: U+00E9 has 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29, giving the bytes
    // 0xC3 0xA9.
    if (ch < 0x80) {
        s->push_back(char(ch));
    } else if (ch < 0x800) {
        s->push_back(char(0xC0 | ch >> 6));
        s->push_back(char(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        s->push_back(char(0xE0 | ch >> 12));
        s->push_back(char(0x80 | (ch >> 6 & 0x3F)));
        s->push_back(char(0x80 | (ch & 0x3F)));
    } else {
        s->push_back(char(0xF0 | ch >> 18));
        s->push_back(char(0x80 | (ch >> 12 & 0x3F)));
        s->push_back(char(0x80 | (ch >> 6 & 0x3F)));
        s->push_back(char(0x80 | (ch & 0x3F)));
    }
}

void zm_screen_init(zm_screen* s, int width, int height)
{
    // The clamps keep at least one cell, and they keep width and rows within the single bytes that
    // write_upper stores.
    s->width = std::clamp(width, 1, 255);
    s->height = std::clamp(height, 1, 254);
    s->grid.assign(size_t(s->width) * s->height, zm_cell{});
    s->window = 0;
    s->upper_height = s->seen_rows = 0;
    s->row = s->column = 0;
    s->style = 0;
    s->font = 1;
    s->foreground = s->background = zm_colour_default;
}

namespace {

// The run that takes the next lower-window text: the last one when its
// look matches, else a new one.
zm_text_run& current_run(zm_screen* s, uint8_t style)
{
    auto& runs = s->pending.runs;
    // Text with the same style and colours joins the last run; any difference starts a new one.
    if (runs.empty() || runs.back().style != style || runs.back().foreground != s->foreground
        || runs.back().background != s->background) {
        zm_text_run run;
        run.style = style;
        run.foreground = s->foreground;
        run.background = s->background;
        runs.push_back(std::move(run));
    }
    return runs.back();
}

void clear_rows(zm_screen* s, int from, int to)
{
    zm_cell blank;
    blank.background = s->background;
    // Rows past the screen's height are skipped, and blanks take the current background colour.
    for (int r = from; r < to && r < s->height; r++)
        std::fill_n(s->grid.begin() + size_t(r) * s->width, s->width, blank);
}

void put_upper(zm_screen* s, uint32_t ch)
{
    // A newline moves the cursor down even past the split; characters that follow are then dropped
    // by the check below.
    if (ch == '\n') {
        s->row++;
        s->column = 0;
        return;
    }
    // The wrap comes before the character is placed, because set_cursor may leave the column equal
    // to width.
    if (s->column >= s->width) { // wrap within the window
        s->row++;
        s->column = 0;
    }
    if (s->row >= s->upper_height)
        return; // below the window: nowhere to go
    zm_cell& cell = s->grid[size_t(s->row) * s->width + s->column];
    cell.ch = ch;
    // Upper-window cells are always marked fixed pitch.
    cell.style = s->style | zm_style_fixed;
    cell.foreground = s->foreground;
    cell.background = s->background;
    s->column++;
}

} // namespace

static uint8_t lower_style(const zm_screen* s)
{
    // Lower text is fixed pitch when font 4 is selected or the header asks for it.
    return uint8_t(s->style | (s->font == 4 || s->header_fixed ? zm_style_fixed : 0));
}

void zm_screen_put(zm_screen* s, uint32_t ch)
{
    if (s->window == 1) {
        put_upper(s, ch);
        return;
    }
    zm_append_utf8(&current_run(s, lower_style(s)).text, ch);
    // Adds one per character, whereas zm_screen_echo adds the UTF-8 length.
    s->pending_bytes++;
}

void zm_screen_echo(zm_screen* s, const std::string& utf8)
{
    if (utf8.empty())
        return;
    // Input echoes carry zm_style_input, so the host can tell the player's words from the story's.
    current_run(s, uint8_t(lower_style(s) | zm_style_input)).text += utf8;
    s->pending_bytes += utf8.size();
}

void zm_screen_split(zm_screen* s, int lines, bool clear_upper)
{
    lines = std::clamp(lines, 0, s->height);
    // Growing the split clears only rows not already shown since the last input. With split 1 and
    // seen_rows 5, growing to 7 clears rows 5 and 6 and keeps rows 1 to 4.
    if (lines > s->upper_height)
        clear_rows(s, std::max(s->upper_height, s->seen_rows), lines);
    s->upper_height = lines;
    // seen_rows only grows here; zm_screen_input_done is what lowers it.
    s->seen_rows = std::max(s->seen_rows, lines);
    if (clear_upper)
        clear_rows(s, 0, lines);
    // A cursor left below the new split goes back to the top left.
    if (s->row >= lines)
        s->row = s->column = 0;
}

void zm_screen_select(zm_screen* s, int window)
{
    s->window = window == 1 ? 1 : 0;
    if (s->window == 1)
        s->row = s->column = 0;
}

void zm_screen_erase(zm_screen* s, int window)
{
    // Erasing the lower window throws away text the host has not yet taken and sets `cleared`, so
    // the host can clear what it already shows.
    if (window == -1 || window == -2 || window == 0) {
        s->pending.runs.clear();
        s->pending.cleared = true;
    }
    if (window == -1) {
        s->upper_height = 0;
        s->seen_rows = 0;
        s->window = 0;
        clear_rows(s, 0, s->height);
    } else if (window == -2) {
        clear_rows(s, 0, s->height);
    } else if (window == 1) {
        clear_rows(s, 0, s->upper_height);
        s->row = s->column = 0;
    }
}

void zm_screen_set_cursor(zm_screen* s, int row, int column)
{
    // Acts only in the upper window, and only for rows and columns counted from 1.
    if (s->window != 1 || row < 1 || column < 1)
        return;
    if (row > s->upper_height)
        zm_screen_split(s, row, false);
    // The row is kept on screen; the column may end up equal to width, and the next character then
    // wraps.
    s->row = std::min(row, s->height) - 1;
    s->column = std::min(column - 1, s->width);
}

void zm_screen_erase_line(zm_screen* s)
{
    if (s->window != 1 || s->row >= s->upper_height)
        return;
    zm_cell blank;
    blank.background = s->background;
    // Blanks from the cursor to the end of its row; a cursor past the width blanks nothing.
    std::fill(s->grid.begin() + size_t(s->row) * s->width + std::min(s->column, s->width),
        s->grid.begin() + size_t(s->row + 1) * s->width, blank);
}

void zm_screen_set_style(zm_screen* s, int style)
{
    // Roman ends every style; the others add up (Beyond Zork sets bold and
    // reverse with two instructions).
    if (style == 0)
        s->style = 0;
    else
        s->style |= uint8_t(style & 15);
}

void zm_screen_restore_upper(zm_screen* s, int width, int height, int rows, const std::vector<zm_cell>& cells)
{
    clear_rows(s, 0, s->height);
    rows = std::clamp(rows, 0, s->height);
    // Copies the part both widths share, reading saved rows with their own stride, so a narrower
    // screen crops the cells and a wider one leaves the rest blank.
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < width && c < s->width; c++)
            if (size_t(r) * width + c < cells.size())
                s->grid[size_t(r) * s->width + c] = cells[size_t(r) * width + c];
    // seen_rows is at least `rows`, so saved rows below the split stay visible until the next
    // input.
    s->upper_height = std::clamp(height, 0, s->height);
    s->seen_rows = std::max(rows, s->upper_height);
    s->window = 0;
    s->row = s->column = 0;
}

void zm_screen_input_done(zm_screen* s)
{
    // Clears rows shown only because an earlier split reached them, then drops seen_rows back to
    // the split.
    if (s->seen_rows > s->upper_height)
        clear_rows(s, s->upper_height, s->seen_rows);
    s->seen_rows = s->upper_height;
}

void zm_screen_take(zm_screen* s, zm_output* out)
{
    zm_output& p = s->pending;
    p.width = s->width;
    p.rows = s->seen_rows;
    // Only the seen_rows rows go to the host, not the whole grid.
    p.upper.assign(s->grid.begin(), s->grid.begin() + size_t(s->seen_rows) * s->width);
    *out = std::move(p);
    // The status line and the stream states persist; the text is taken.
    p = zm_output{};
    // The moved-from record is reset, and then the two settings that outlive a take are copied
    // back from *out.
    s->pending_bytes = 0;
    p.status = out->status;
    p.transcript_on = out->transcript_on;
}
