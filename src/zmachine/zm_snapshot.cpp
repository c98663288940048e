/*
 * Captures and restores the state of play. Memory is XORed against the story as loaded, so
 * unchanged bytes become zeros that pack into two-byte runs, and zm_expand_memory reverses this.
 * zm_snapshot_take copies the stack, frames and PC, and also the upper window when play resumes at
 * an input. zm_snapshot_check tests a snapshot against the story using scratch memory only.
 * zm_snapshot_apply expects a checked snapshot and overwrites memory, stack and frames, but keeps
 * Flags 2.
 */
#include "zmachine/zm_snapshot.h"

#include "zmachine/zm_output.h"
#include "zmachine/zm_state.h"

#include <algorithm>
#include <cstdio>

void zm_compress_memory(const uint8_t* current, const uint8_t* original, size_t size, std::vector<uint8_t>* out)
{
    out->clear();
    size_t zeros = 0;
    for (size_t k = 0; k < size; k++) {
        const uint8_t b = current[k] ^ original[k];
        if (b == 0) {
            zeros++;
            continue;
        }
        // Long runs are split: 600 zeros become (0,255), (0,255), (0,87), since 256 + 256 + 88 =
        // 600. Zeros after the last changed byte are never written out.
        for (; zeros > 0; zeros -= std::min<size_t>(zeros, 256)) {
            out->push_back(0);
            out->push_back(uint8_t(std::min<size_t>(zeros, 256) - 1));
        }
        out->push_back(b);
    }
}

int zm_expand_memory(const uint8_t* data, size_t length, const uint8_t* original, size_t size, uint8_t* current)
{
    size_t at = 0;
    for (size_t k = 0; k < length; k++) {
        if (data[k] != 0) {
            if (at >= size)
                return -1;
            // A nonzero byte is one changed byte, XORed back onto the original.
            current[at] = original[at] ^ data[k];
            at++;
            continue;
        }
        if (++k >= length)
            return -1; // a zero needs its count
        // A count byte n stands for n + 1 unchanged bytes, so 0 means 1 and 255 means 256.
        const size_t run = size_t(data[k]) + 1;
        // Written as run > size - at so the sum cannot overflow; at never exceeds size here.
        if (run > size - at)
            return -1;
        for (size_t r = 0; r < run; r++, at++)
            current[at] = original[at];
    }
    for (; at < size; at++) // trailing zeros may be left out
        current[at] = original[at];
    return 0;
}

void zm_snapshot_take(zm_machine* m, uint32_t pc, zm_resume resume, zm_snapshot* out)
{
    // Charges one unit of work per 16 bytes of dynamic memory, so 32768 bytes cost 2048 units.
    zm_charge(m, m->dynamic_end / 16);
    zm_compress_memory(m->mem, m->original.data(), m->dynamic_end, &out->memory);
    // Only the words in use, up to sp, are kept.
    out->stack.assign(m->stack.begin(), m->stack.begin() + m->sp);
    out->frames = m->frames;
    out->pc = pc;
    out->resume = resume;
    out->upper = zm_upper_window{};
    if (resume == zm_resume_input) {
        const zm_screen& sc = m->screen;
        out->upper.width = sc.width;
        out->upper.height = sc.upper_height;
        out->upper.rows = sc.seen_rows;
        out->upper.cells.assign(sc.grid.begin(), sc.grid.begin() + size_t(sc.seen_rows) * sc.width);
    }
}

int zm_snapshot_check(const zm_machine* m, const zm_snapshot& s, std::string* error)
{
    char text[120];
    // Expands into scratch rather than the machine's memory, so a bad snapshot changes nothing.
    std::vector<uint8_t> scratch(m->dynamic_end);
    if (zm_expand_memory(s.memory.data(), s.memory.size(), m->original.data(), m->dynamic_end, scratch.data()) != 0) {
        *error = "the saved memory does not fit this story";
        return -1;
    }
    if (s.frames.empty() || s.frames.size() > zm_max_frames || s.stack.size() > zm_stack_words) {
        *error = "the saved stack is empty or too deep";
        return -1;
    }
    // Frame 0 is the main program's and must have no locals.
    if (s.pc >= m->size || s.frames[0].local_count != 0) {
        *error = "the saved position is outside the story";
        return -1;
    }
    uint32_t base = 0;
    for (size_t k = 0; k < s.frames.size(); k++) {
        const zm_frame& f = s.frames[k];
        // Bases must never decrease and must stay within the stack. The store must be
        // zm_store_discard or a variable from 0 to 255. Every frame after the first must return
        // inside the story.
        const bool bad = f.stack_base < base || f.stack_base > s.stack.size() || f.local_count > 15
                      || f.arg_count > 7 || f.store < zm_store_discard || f.store > 255
                      || (k > 0 && f.return_pc >= m->size);
        if (bad) {
            snprintf(text, sizeof text, "routine call %zu of the saved stack is damaged", k);
            *error = text;
            return -1;
        }
        base = f.stack_base;
    }
    return 0;
}

void zm_snapshot_apply(zm_machine* m, const zm_snapshot& s)
{
    zm_charge(m, m->dynamic_end / 16);
    // Flags 2 stays as it is: the transcript and fixed-pitch bits belong
    // to this session, not to the saved one.
    const uint8_t flags2[2] = {m->mem[0x10], m->mem[0x11]};
    // The result is not tested, because zm_snapshot_check has already expanded the same data.
    zm_expand_memory(s.memory.data(), s.memory.size(), m->original.data(), m->dynamic_end, m->mem);
    m->mem[0x10] = flags2[0];
    m->mem[0x11] = flags2[1];
    // zm_snapshot_check has already limited the saved stack to zm_stack_words.
    std::copy(s.stack.begin(), s.stack.end(), m->stack.begin());
    m->sp = uint32_t(s.stack.size());
    m->frames = s.frames;
    m->pc = s.pc;
    // A wait or timer routine in progress belongs to the old position. Stream 3 is closed and the
    // interpreter header is rewritten, because the restored memory carries the saved session's
    // values.
    m->input.wait = zm_wait_none;
    m->input.in_interrupt = false;
    zm_output_reset(m);
    zm_write_interpreter_header(m);
    // A width of 0 means no upper window was kept or the saved one was rejected, so the screen is
    // left as it is.
    if (s.resume == zm_resume_input && s.upper.width > 0)
        zm_screen_restore_upper(&m->screen, s.upper.width, s.upper.height, s.upper.rows, s.upper.cells);
    m->state = zm_status_running;
}
