/*
 * Keeps undo snapshots in a deque with a running byte total; push trims oldest entries past depth
 * or the byte cap but never the newest, and pop takes the newest.
 */
#include "zmachine/zm_undo.h"

void zm_undo_push(zm_undo_ring* r, zm_snapshot&& s, int depth, size_t byte_cap)
{
    if (depth <= 0)
        return;
    r->bytes += s.bytes();
    r->items.push_back(std::move(s));
    while (r->items.size() > size_t(depth) || (r->bytes > byte_cap && r->items.size() > 1)) {
        r->bytes -= r->items.front().bytes();
        r->items.pop_front();
    }
}

bool zm_undo_pop(zm_undo_ring* r, zm_snapshot* out)
{
    if (r->items.empty())
        return false;
    *out = std::move(r->items.back());
    r->items.pop_back();
    r->bytes -= out->bytes();
    return true;
}

void zm_undo_clear(zm_undo_ring* r)
{
    r->items.clear();
    r->bytes = 0;
}
