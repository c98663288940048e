// A bounded history of snapshots, newest last: at most `depth` entries and
// about `byte_cap` bytes; the oldest go first.
#pragma once

#include "zmachine/zm_snapshot.h"

#include <deque>

struct zm_undo_ring {
    std::deque<zm_snapshot> items;
    size_t bytes = 0;
};

void zm_undo_push(zm_undo_ring* r, zm_snapshot&& s, int depth, size_t byte_cap);
// Moves the newest entry to *out; false when empty.
bool zm_undo_pop(zm_undo_ring* r, zm_snapshot* out);
void zm_undo_clear(zm_undo_ring* r);
