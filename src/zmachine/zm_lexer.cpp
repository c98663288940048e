/*
 * Reads a dictionary's layout from story memory, looks encoded words up in it, splits a read
 * buffer into words for the parse buffer, and lists the dictionary's words for the host. The
 * layout is a separator count, the separator codes, an entry length byte, a signed 16-bit entry
 * count (negative means unsorted) and then the entries. read_shape decodes and bounds-checks that
 * layout before lookup or tokenising touches any entry, halting the machine through zm_fault when
 * it is unsound. zm_dictionary_words reads the same layout straight from memory and never halts
 * the machine.
 */
#include "zmachine/zm_lexer.h"

#include "zmachine/zm_screen.h"
#include "zmachine/zm_state.h"
#include "zmachine/zm_text.h"

#include <algorithm>
#include <cstring>

namespace {

// The layout that read_shape decodes: count is always non-negative, and sorted is false when the
// stored count was negative.
struct dictionary_shape {
    uint32_t separators = 0; // address of the separator codes
    int separator_count = 0;
    uint32_t entries = 0;
    int entry_length = 0;
    int count = 0;
    bool sorted = true;
};

// Example: with a dictionary at 0x1000 and 3 separators, the codes are at 0x1001 to 0x1003, the
// entry length at 0x1004, the count at 0x1005 and the first entry at 0x1007. Returns false,
// leaving the machine stopped, when an entry is shorter than an encoded word or the entries run
// past the story.
bool read_shape(zm_machine* m, uint16_t dictionary, dictionary_shape* d)
{
    d->separator_count = zm_read8(m, dictionary);
    d->separators = dictionary + 1u;
    const uint32_t after = d->separators + d->separator_count;
    d->entry_length = zm_read8(m, after);
    const int16_t count = int16_t(zm_read16(m, after + 1));
    d->entries = after + 3;
    d->sorted = count >= 0;
    d->count = count >= 0 ? count : -count;
    // The reads above are not checked one by one, so a machine that stopped during them is caught
    // here.
    if (!zm_running(m))
        return false;
    if (d->entry_length < zm_encoded_size(m)) {
        zm_fault(m, "the dictionary at 0x%04X has entries of %d bytes", dictionary, d->entry_length);
        return false;
    }
    // The product is taken in 64 bits so that a large count times the entry length cannot wrap
    // past m->size.
    if (d->entries + uint64_t(d->count) * d->entry_length > m->size) {
        zm_fault(m, "the dictionary at 0x%04X runs past the end of the story", dictionary);
        return false;
    }
    return true;
}

// A linear scan of the raw separator bytes, made once per code that is examined.
bool is_separator(zm_machine* m, const dictionary_shape& d, uint16_t c)
{
    for (int k = 0; k < d.separator_count; k++)
        if (m->mem[d.separators + k] == c)
            return true;
    return false;
}

// One word of the text, from buffer offset `start`, `length` codes long.
void write_word(zm_machine* m, uint16_t dictionary, const uint16_t* codes,
    int length, int start, uint32_t slot, bool keep_unknown)
{
    // Six bytes hold either encoded size; zm_encoded_size picks how many are used.
    uint8_t encoded[6];
    zm_encode_text(m, codes, length, encoded);
    const uint16_t found = zm_dictionary_lookup(m, dictionary, encoded);
    // With keep_unknown, a word that is not found leaves its slot untouched instead of writing a
    // zero address.
    if (!found && keep_unknown)
        return;
    // Each 4-byte slot holds the entry address (or 0), the word's length in codes, and its byte
    // offset in the text buffer.
    zm_write16(m, slot, found);
    zm_write8(m, slot + 2, uint8_t(length));
    zm_write8(m, slot + 3, uint8_t(start));
}

} // namespace

uint16_t zm_dictionary_lookup(zm_machine* m, uint16_t dictionary, const uint8_t* encoded)
{
    dictionary_shape d;
    if (!read_shape(m, dictionary, &d))
        return 0;
    const int n = zm_encoded_size(m);
    // Binary search over sorted entries, comparing only the first n encoded bytes because an entry
    // may carry extra data after them.
    if (d.sorted) {
        int low = 0, high = d.count - 1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            const uint32_t a = d.entries + uint32_t(mid) * d.entry_length;
            const int order = memcmp(encoded, m->mem + a, n);
            if (order == 0)
                return uint16_t(a);
            if (order < 0)
                high = mid - 1;
            else
                low = mid + 1;
        }
        return 0;
    }
    // Unsorted tables are searched linearly, and each entry is charged to the instruction budget.
    zm_charge(m, uint64_t(d.count));
    for (int k = 0; k < d.count; k++) {
        const uint32_t a = d.entries + uint32_t(k) * d.entry_length;
        if (memcmp(encoded, m->mem + a, n) == 0)
            return uint16_t(a);
    }
    return 0;
}

void zm_tokenise(zm_machine* m, uint16_t text, uint16_t parse, uint16_t dictionary, bool keep_unknown)
{
    // A dictionary of 0 selects the story's own.
    if (dictionary == 0)
        dictionary = m->dictionary;
    dictionary_shape d;
    if (!read_shape(m, dictionary, &d))
        return;
    // The text as codes, with the buffer offset of the first.
    uint16_t codes[256];
    int length = 0, first = 0;
    // Versions 5 and later keep a length in byte 1 and text from byte 2. Earlier versions end the
    // text with a zero from byte 1, and the loop caps it at 255 codes so it fits codes[256].
    if (m->version >= 5) {
        length = zm_read8(m, text + 1u);
        first = 2;
        for (int k = 0; k < length; k++)
            codes[k] = zm_read8(m, text + 2u + k);
    } else {
        first = 1;
        while (length < 255) {
            const uint8_t c = zm_read8(m, text + 1u + length);
            if (c == 0 || !zm_running(m))
                break;
            codes[length++] = c;
        }
    }
    zm_charge(m, uint64_t(length) * 4);
    const int max_words = zm_read8(m, parse);
    int words = 0;
    // Spaces only separate words, each separator is a one-code word, and any other run ends at a
    // space or a separator. Example: with ',' as a separator and first = 1, "take,lamp" gives
    // "take" at offset 1, "," at 5 and "lamp" at 6.
    for (int k = 0; k < length && zm_running(m);) {
        if (codes[k] == ' ') {
            k++;
            continue;
        }
        int end = k + 1;
        if (!is_separator(m, d, codes[k]))
            while (end < length && codes[end] != ' ' && !is_separator(m, d, codes[end]))
                end++;
        // Words past max_words are still counted, but they are not written, and the count byte
        // below is capped at max_words.
        if (words < max_words)
            write_word(m, dictionary, codes + k, end - k, first + k, parse + 2u + 4u * words, keep_unknown);
        words++;
        k = end;
    }
    zm_write8(m, parse + 1u, uint8_t(words < max_words ? words : max_words));
}

std::vector<std::string> zm_dictionary_words(const zm_machine* m, size_t limit)
{
    std::vector<std::string> words;
    // The header as the file gives it, read without halting the machine:
    // a table that does not fit gives the entries that do.
    const uint32_t at = m->dictionary;
    // Every step checks bounds against m->size itself, so a bad header returns an empty or shorter
    // list and never faults.
    if (at == 0 || at >= m->size)
        return words;
    const uint32_t lengths = at + 1u + m->mem[at];
    if (lengths + 3u > m->size)
        return words;
    const int entry_length = m->mem[lengths];
    const int16_t stored = int16_t(m->mem[lengths + 1] << 8 | m->mem[lengths + 2]);
    const uint32_t entries = lengths + 3u;
    const int encoded = zm_encoded_size(m);
    if (entry_length < encoded)
        return words;
    // Limits the stored count to the entries that lie wholly inside the story.
    const uint32_t fit = (m->size - entries) / uint32_t(entry_length);
    const uint32_t count = std::min<uint32_t>(stored < 0 ? uint32_t(-int32_t(stored)) : uint32_t(stored), fit);
    std::vector<uint16_t> codes;
    for (uint32_t k = 0; k < count && words.size() < limit; k++) {
        codes.clear();
        if (!zm_decode_word(m, m->mem + entries + k * uint32_t(entry_length), encoded, &codes))
            continue; // fills the entry: perhaps cut short, not a word to offer
        std::string word;
        for (const uint16_t c : codes) {
            const uint32_t ch = zm_zscii_to_unicode(m, c);
            // A code that maps to 0, a space or a newline drops the whole entry.
            if (ch == 0 || ch == ' ' || ch == '\n') {
                word.clear();
                break;
            }
            zm_append_utf8(&word, ch);
        }
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}
