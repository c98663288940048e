// The pattern matcher: a backtracking search over the pattern's items,
// each try of an item a step. Quantified items and captures recurse (so
// the search can come back to them); single items and %b, %f and back
// references move on in a loop. Errors are found when the search reaches
// them, as in Lua: "x[" does not fail on a subject without an x.
#include "parlour/pattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

class search {
public:
    // Subject and pattern are read as unsigned bytes, so the ctype calls get non-negative values
    // and set ranges order bytes 0x80 and above after ASCII.
    explicit search(pattern_matcher& m)
        : m_(m)
        , s_(reinterpret_cast<const unsigned char*>(m.subject))
        , size_(m.subject_size)
        , p_(reinterpret_cast<const unsigned char*>(m.pattern))
        , end_(m.pattern_size)
    {
    }

    // The entry for every attempt that may need to be undone: it returns the subject offset where
    // the rest of the pattern from pi ends, or -1.
    ptrdiff_t match(size_t si, size_t pi)
    {
        // The depth is checked before any work, so with a limit of 200 the 201st nested call
        // fails; after that error every step() is false, so depth_ no longer matters.
        if (++depth_ > pattern_max_depth)
            return fail("pattern too complex");
        ptrdiff_t result = match_items(si, pi);
        depth_--;
        return result;
    }

private:
    // Only the first message is kept, and a time-out is never overwritten. It returns -1 so that
    // callers can write `return fail(...)`.
    ptrdiff_t fail(const char* message)
    {
        if (!m_.error && !m_.out_of_time)
            m_.error = message;
        return -1;
    }

    bool failed() const { return m_.error || m_.out_of_time; }

    // Counts one step; false when the budget or the time is gone.
    bool step()
    {
        if (failed())
            return false;
        if (m_.steps_left == 0) {
            fail("pattern too complex (it backtracks too much)");
            return false;
        }
        // The count is lowered first and then masked, so a count of 65537 becomes 65536 and
        // in_time is asked at that step.
        if ((--m_.steps_left & 0xffff) == 0 && m_.in_time && !m_.in_time(m_.context)) {
            m_.out_of_time = true;
            return false;
        }
        return true;
    }

    bool at_end(size_t pi) const { return pi >= end_; }

    // c is a subject byte and cl the byte after '%'. An uppercase class letter inverts the result,
    // so %D matches any non-digit and %Z any non-zero byte.
    static bool class_matches(int c, int cl)
    {
        bool result;
        switch (tolower(cl)) {
        case 'a': result = isalpha(c); break;
        case 'c': result = iscntrl(c); break;
        case 'd': result = isdigit(c); break;
        case 'g': result = isgraph(c); break; // LuaJIT has it, as Lua 5.2 does
        case 'l': result = islower(c); break;
        case 'p': result = ispunct(c); break;
        case 's': result = isspace(c); break;
        case 'u': result = isupper(c); break;
        case 'w': result = isalnum(c); break;
        case 'x': result = isxdigit(c); break;
        case 'z': result = c == 0; break;
        default: return cl == c; // an escaped character stands for itself
        }
        return isupper(cl) ? !result : result;
    }

    // c against the set from '[' at pi to ']' at close.
    bool set_matches(int c, size_t pi, size_t close) const
    {
        // found starts as true and flips for "[^", so one loop serves both kinds of set. For
        // example, "[^%d]" against '5' finds %d and returns false.
        bool found = true;
        if (p_[pi + 1] == '^') {
            found = false;
            pi++;
        }
        // Pre-incrementing skips the '[' (or the '^'). A '-' just before ']' is not a range, so
        // "[a-]" matches 'a' or '-'.
        while (++pi < close) {
            if (p_[pi] == '%') {
                pi++;
                if (class_matches(c, p_[pi]))
                    return found;
            } else if (p_[pi + 1] == '-' && pi + 2 < close) {
                pi += 2;
                if (p_[pi - 2] <= c && c <= p_[pi])
                    return found;
            } else if (p_[pi] == c) {
                return found;
            }
        }
        return !found;
    }

    // One item (from pi to next) against c.
    bool item_matches(int c, size_t pi, size_t next) const
    {
        // next is the offset after the item. For a set, next - 1 is its closing ']'.
        switch (p_[pi]) {
        case '.': return true;
        case '%': return class_matches(c, p_[pi + 1]);
        case '[': return set_matches(c, pi, next - 1);
        default: return p_[pi] == c;
        }
    }

    bool subject_item_matches(size_t si, size_t pi, size_t next) const
    {
        // Past the end of the subject no item matches, not even '.'.
        return si < size_ && item_matches(s_[si], pi, next);
    }

    // The offset after the single item at pi, or 0 after an error (an
    // item never ends at 0).
    size_t item_end(size_t pi)
    {
        const unsigned char c = p_[pi++];
        if (c == '%') {
            if (at_end(pi)) {
                fail("malformed pattern (ends with '%')");
                return 0;
            }
            return pi + 1;
        }
        // The loop looks for the first ']' not escaped by '%', starting one byte after '[' or
        // "[^". For "[]a]" it runs over ']' and 'a' and returns 4.
        if (c == '[') {
            if (!at_end(pi) && p_[pi] == '^')
                pi++;
            do { // the first character may be ']' itself
                if (at_end(pi)) {
                    fail("malformed pattern (missing ']')");
                    return 0;
                }
                if (p_[pi++] == '%' && !at_end(pi))
                    pi++;
            } while (at_end(pi) || p_[pi] != ']');
            return pi + 1;
        }
        return pi;
    }

    ptrdiff_t longest_first(size_t si, size_t pi, size_t next)
    {
        // Greedy: it counts every consecutive match, then tries the rest from the longest run down
        // to none. For "a*a" on "aa": count 2 fails, count 1 gives 2.
        size_t count = 0;
        while (subject_item_matches(si + count, pi, next)) {
            if (!step())
                return -1;
            count++;
        }
        for (;;) {
            ptrdiff_t result = match(si + count, next + 1);
            // A failure at count 0 is final, and an error stops the shrinking at once.
            if (result >= 0 || failed() || count == 0)
                return result;
            if (!step())
                return -1;
            count--;
        }
    }

    // Lazy: the rest is tried first, and one more byte is taken only when the item matches it.
    ptrdiff_t shortest_first(size_t si, size_t pi, size_t next)
    {
        for (;;) {
            ptrdiff_t result = match(si, next + 1);
            if (result >= 0 || failed())
                return result;
            if (!subject_item_matches(si, pi, next) || !step())
                return -1;
            si++;
        }
    }

    ptrdiff_t open_capture(size_t si, size_t pi, ptrdiff_t kind)
    {
        // On success level stays raised, so it counts the captures of the match. On failure it is
        // lowered, so a capture that was backtracked over vanishes.
        if (m_.level >= pattern_max_captures)
            return fail("too many captures");
        m_.capture[m_.level] = {si, kind};
        m_.level++;
        ptrdiff_t result = match(si, pi);
        if (result < 0)
            m_.level--;
        return result;
    }

    ptrdiff_t close_capture(size_t si, size_t pi)
    {
        // The innermost capture that is still open is the last open one. Its length is put back to
        // open if the rest fails, so a later try can close it elsewhere.
        int open = m_.level - 1;
        while (open >= 0 && m_.capture[open].length != pattern_open)
            open--;
        if (open < 0)
            return fail("invalid pattern capture");
        m_.capture[open].length = ptrdiff_t(si - m_.capture[open].start);
        ptrdiff_t result = match(si, pi);
        if (result < 0)
            m_.capture[open].length = pattern_open;
        return result;
    }

    // %bxy at si, the two characters at pi: the end of the balanced run.
    ptrdiff_t balanced(size_t si, size_t pi)
    {
        // Both delimiter bytes are needed: "%b(" is an error even when the subject never reaches
        // it.
        if (at_end(pi) || at_end(pi + 1))
            return fail("unbalanced pattern");
        if (si >= size_ || s_[si] != p_[pi])
            return -1;
        const unsigned char open = p_[pi], close = p_[pi + 1];
        // Closes are checked before opens, so "%b''" ends at the next quote. For "(a(b))" with
        // %b() from 0, depth goes 1, 2, 1, 0 and 6 is returned.
        int depth = 1;
        for (size_t i = si + 1; i < size_; i++) {
            if (!step())
                return -1;
            if (s_[i] == close) {
                if (--depth == 0)
                    return ptrdiff_t(i + 1);
            } else if (s_[i] == open) {
                depth++;
            }
        }
        return -1;
    }

    // %1 .. %9 at si: the end of the repeated capture, or -1. A position
    // capture never matches again.
    ptrdiff_t repeated(size_t si, unsigned char digit)
    {
        // '0' gives index -1, an error. A capture referred to from inside itself is still open,
        // also an error.
        const int index = digit - '1';
        if (index < 0 || index >= m_.level || m_.capture[index].length == pattern_open)
            return fail("invalid capture index");
        const pattern_capture& c = m_.capture[index];
        // The size check comes before memcmp, so a capture longer than the rest of the subject
        // fails without reading past its end.
        if (c.length < 0 || size_ - si < size_t(c.length)
            || memcmp(s_ + c.start, s_ + si, size_t(c.length)) != 0)
            return -1;
        return ptrdiff_t(si + size_t(c.length));
    }

    ptrdiff_t match_items(size_t si, size_t pi)
    {
        // Items that need no return point advance si and pi in this loop. Captures and quantifiers
        // hand over to functions that recurse through match.
        for (;;) {
            if (!step())
                return -1;
            if (at_end(pi))
                return ptrdiff_t(si);
            const unsigned char c = p_[pi];
            if (c == '(') {
                if (!at_end(pi + 1) && p_[pi + 1] == ')')
                    return open_capture(si, pi + 2, pattern_position);
                return open_capture(si, pi + 1, pattern_open);
            }
            if (c == ')')
                return close_capture(si, pi + 1);
            // '$' anchors only as the last pattern byte; elsewhere it falls through as a literal.
            if (c == '$' && at_end(pi + 1))
                return si == size_ ? ptrdiff_t(si) : -1;
            // A '%' at the very end falls through to item_end, which reports it.
            if (c == '%' && !at_end(pi + 1)) {
                const unsigned char kind = p_[pi + 1];
                if (kind == 'b') {
                    ptrdiff_t next = balanced(si, pi + 2);
                    if (next < 0)
                        return -1;
                    si = size_t(next);
                    // Four bytes skip "%bxy".
                    pi += 4;
                    continue;
                }
                if (kind == 'f') {
                    pi += 2;
                    if (at_end(pi) || p_[pi] != '[')
                        return fail("missing '[' after '%f' in pattern");
                    const size_t next = item_end(pi);
                    if (!next)
                        return -1;
                    // Before the subject's start and past its end count as byte 0. So "%f[%w]"
                    // matches at offset 0 when the first byte is alphanumeric.
                    const int before = si == 0 ? 0 : s_[si - 1];
                    const int here = si < size_ ? s_[si] : 0;
                    if (set_matches(before, pi, next - 1) || !set_matches(here, pi, next - 1))
                        return -1;
                    pi = next;
                    continue;
                }
                // isdigit admits '0', which repeated() turns into the index error.
                if (isdigit(kind)) {
                    ptrdiff_t next = repeated(si, kind);
                    if (next < 0)
                        return -1;
                    si = size_t(next);
                    pi += 2;
                    continue;
                }
            }
            const size_t next = item_end(pi);
            if (!next)
                return -1;
            const bool matched = subject_item_matches(si, pi, next);
            // At the end of the pattern the follower reads as 0, which takes the default branch.
            switch (at_end(next) ? 0 : p_[next]) {
            // '?' first tries with the byte taken, then goes on without it.
            case '?':
                if (matched) {
                    ptrdiff_t result = match(si + 1, next + 1);
                    if (result >= 0 || failed())
                        return result;
                }
                pi = next + 1;
                continue;
            case '*':
                return longest_first(si, pi, next);
            case '+':
                return matched ? longest_first(si + 1, pi, next) : -1;
            case '-':
                return shortest_first(si, pi, next);
            default:
                if (!matched)
                    return -1;
                si++;
                pi = next;
            }
        }
    }

    pattern_matcher& m_;
    const unsigned char* s_;
    size_t size_;
    const unsigned char* p_;
    size_t end_;
    int depth_ = 0;
};

} // namespace

uint64_t pattern_step_budget(size_t subject_size)
{
    // The subject size is clamped so the product cannot overflow. A 1000-byte subject gets
    // 1,000,000 + 256,000 = 1,256,000 steps.
    const uint64_t per_byte = 256;
    const uint64_t most = UINT64_MAX / 2;
    return 1000000 + std::min<uint64_t>(subject_size, most / per_byte) * per_byte;
}

ptrdiff_t pattern_match(pattern_matcher& m, size_t start, size_t pattern_start)
{
    // The pattern is cut at its first zero byte, and the captures are reset on every call.
    // steps_left is not reset, so a loop of calls spends one budget.
    m.pattern_size = strnlen(m.pattern, m.pattern_size);
    m.level = 0;
    // A matcher that already failed returns -1 without searching.
    if (m.error || m.out_of_time)
        return -1;
    return search(m).match(start, pattern_start);
}

bool pattern_has_specials(const char* pattern, size_t size)
{
    // Zero bytes are skipped because strchr would match the terminator when asked for 0.
    for (size_t i = 0; i < size; i++)
        if (pattern[i] && strchr("^$*+?.([%-", pattern[i]))
            return true;
    return false;
}

ptrdiff_t pattern_find_plain(const char* text, size_t size, size_t from, const char* needle,
    size_t needle_size)
{
    if (from > size)
        return -1;
    const void* found = memmem(text + from, size - from, needle, needle_size);
    return found ? static_cast<const char*>(found) - text : -1;
}
