/*
 * Fills the pending status line for versions 1 to 3 from the first three globals: the location
 * object, then score and moves, or hours and minutes when version 3 sets bit 1 of header byte 1.
 * The location's short name is decoded and appended as UTF-8, skipping codes with no character and
 * newlines.
 */
#include "zmachine/zm_status.h"

#include "zmachine/zm_objects.h"
#include "zmachine/zm_state.h"
#include "zmachine/zm_text.h"

void zm_update_status_line(zm_machine* m)
{
    if (m->version > 3)
        return;
    zm_status_info& s = m->screen.pending.status;
    s.shown = true;
    s.is_time = m->version == 3 && (m->mem[0x01] & 0x02);
    s.score_or_hours = int16_t(zm_read16(m, m->globals + 2u));
    s.moves_or_minutes = int16_t(zm_read16(m, m->globals + 4u));
    s.location.clear();
    // A location that is not an object leaves the name blank rather than
    // stopping the story.
    const uint16_t location = zm_read16(m, m->globals);
    if (location == 0 || location > 255)
        return;
    const uint32_t name = zm_object_name(m, location);
    if (name == 0 || name >= m->size || zm_read8(m, name) == 0)
        return;
    std::vector<uint16_t> codes;
    zm_decode_text(m, name + 1, &codes);
    for (uint16_t c : codes)
        if (uint32_t u = zm_zscii_to_unicode(m, c); u && u != '\n')
            zm_append_utf8(&s.location, u);
}
