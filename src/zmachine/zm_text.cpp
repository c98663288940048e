/*
 * Converts between packed Z-encoded text and ZSCII, and between ZSCII and Unicode. Each 16-bit
 * word packs three 5-bit Z-characters, fed in order to take(), a state machine in decoder that
 * tracks shifts, locks, abbreviation prefixes and two-part ZSCII escapes. decode() reads memory
 * until a word with the top bit set, charging the machine one unit per word. zm_decode_word drives
 * the same machine over dictionary bytes with abbreviations off. zm_encode_text runs the reverse,
 * finding each code in the three alphabets and padding with 5s to the dictionary length.
 */
#include "zmachine/zm_text.h"

#include "zmachine/zm_state.h"

namespace {

const char alphabet_a0[] = "abcdefghijklmnopqrstuvwxyz";
const char alphabet_a1[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char alphabet_a2[] = " \n0123456789.,!?_#'\"/\\-:()";
const char alphabet_a2_v1[] = " 0123456789.,!?_#'\"/\\<-:()";

// The ZSCII code of Z-character z (6 to 31) in an alphabet.
uint16_t alphabet_char(const zm_machine* m, int alphabet, int z)
{
    // From version 2, A2 character 7 is newline (ZSCII 13), even with a custom alphabet table.
    if (alphabet == 2 && z == 7 && m->version >= 2)
        return 13;
    // A custom table holds 26 bytes per alphabet, so z = 6 in A1 reads offset 26.
    if (m->alphabet)
        return m->mem[m->alphabet + alphabet * 26 + z - 6];
    const char* row = alphabet == 0 ? alphabet_a0 : alphabet == 1 ? alphabet_a1
                    : m->version == 1 ? alphabet_a2_v1 : alphabet_a2;
    return uint8_t(row[z - 6]);
}

struct decoder {
    const zm_machine* m;
    zm_machine* reader; // reads abbreviations from memory; nullptr: they are ignored
    std::vector<uint16_t>* out;
    int lock = 0;         // versions 1-2: the locked alphabet
    int shift = -1;       // the alphabet of the next character only
    int abbreviation = 0; // 1-3: the next Z-character picks one
    int escape = 0;       // 1: awaiting the top half, 2: the bottom half
    uint16_t escape_high = 0;
    bool last_shifted = false; // the last Z-character was a shift or lock
};

// Declared ahead because expand_abbreviation and decode call each other.
uint32_t decode(zm_machine* m, uint32_t address, std::vector<uint16_t>* out, bool abbreviations_allowed);

void expand_abbreviation(decoder& d, int index)
{
    if (!d.reader)
        return; // an abbreviation may not use another: ignored
    // Each table entry is a word address, so the string starts at twice the stored value; decoding
    // it with abbreviations off stops nesting.
    const uint16_t word = zm_read16(d.reader, d.reader->abbreviations + 2u * index);
    decode(d.reader, 2u * word, d.out, false);
}

void take(decoder& d, int z)
{
    const zm_machine* m = d.m;
    d.last_shifted = false;
    if (d.escape == 1) {
        d.escape_high = uint16_t(z);
        d.escape = 2;
        return;
    }
    if (d.escape == 2) {
        // Top five bits first, then the bottom five: 3 then 1 gives 3 << 5 | 1 = 97.
        d.out->push_back(uint16_t(d.escape_high << 5 | z));
        d.escape = 0;
        return;
    }
    if (d.abbreviation) {
        // The prefix 1 to 3 picks a bank of 32 entries: prefix 2 followed by 5 gives entry 37.
        expand_abbreviation(d, 32 * (d.abbreviation - 1) + z);
        d.abbreviation = 0;
        return;
    }
    // A one-character shift overrides the lock and is used up here, whatever this Z-character
    // turns out to be.
    const int alphabet = d.shift >= 0 ? d.shift : d.lock;
    d.shift = -1;
    if (z == 0) {
        d.out->push_back(32);
    } else if (z == 1 && m->version == 1) {
        d.out->push_back(13);
    } else if (z <= 3 && (m->version >= 3 || (z == 1 && m->version == 2))) {
        d.abbreviation = z;
    } else if (z <= 5) {
        d.last_shifted = true;
        if (m->version >= 3) {
            d.shift = z == 4 ? 1 : 2;
        } else { // 2 and 3 shift, 4 and 5 lock, relative to the locked alphabet
            // For example, locked on A1, z = 3 shifts to (1 + 2) % 3 = A0 for one character.
            const int next = (d.lock + (z == 2 || z == 4 ? 1 : 2)) % 3;
            if (z >= 4)
                d.lock = next;
            else
                d.shift = next;
        }
    } else if (alphabet == 2 && z == 6) {
        // A2 character 6 starts a 10-bit ZSCII code spread over the next two Z-characters.
        d.escape = 1;
    } else {
        d.out->push_back(alphabet_char(m, alphabet, z));
    }
}

uint32_t decode(zm_machine* m, uint32_t address, std::vector<uint16_t>* out, bool abbreviations_allowed)
{
    decoder d{m, abbreviations_allowed ? m : nullptr, out};
    for (;;) {
        const uint16_t word = zm_read16(m, address);
        address += 2;
        // When the charge stops the machine, the string is cut off and the address reached so far
        // is returned.
        zm_charge(m, 1);
        if (!zm_running(m))
            return address;
        take(d, word >> 10 & 31);
        take(d, word >> 5 & 31);
        take(d, word & 31);
        if (word & 0x8000)
            return address;
    }
}

// Alphabet (0-2) and Z-character of a ZSCII code, or false.
bool find_in_alphabets(const zm_machine* m, uint16_t c, int* alphabet, int* z)
{
    for (int a = 0; a < 3; a++) {
        for (int k = 6; k < 32; k++) {
            // The escape slot and the newline slot are skipped so a plain character never encodes
            // to them.
            if (a == 2 && (k == 6 || (k == 7 && m->version >= 2)))
                continue;
            if (alphabet_char(m, a, k) == c) {
                *alphabet = a;
                *z = k;
                return true;
            }
        }
    }
    return false;
}

} // namespace

uint32_t zm_decode_text(zm_machine* m, uint32_t address, std::vector<uint16_t>* out)
{
    return decode(m, address, out, true);
}

bool zm_decode_word(const zm_machine* m, const uint8_t* bytes, int length, std::vector<uint16_t>* out)
{
    decoder d{m, nullptr, out};
    for (int k = 0; k + 1 < length; k += 2) {
        const int word = bytes[k] << 8 | bytes[k + 1];
        take(d, word >> 10 & 31);
        take(d, word >> 5 & 31);
        take(d, word & 31);
    }
    return d.last_shifted;
}

int zm_encoded_size(const zm_machine* m)
{
    return m->version <= 3 ? 4 : 6;
}

void zm_encode_text(const zm_machine* m, const uint16_t* text, int length, uint8_t* out)
{
    // Six Z-characters in two words up to version 3, nine in three words later.
    const int capacity = m->version <= 3 ? 6 : 9;
    // Four spare slots: an escape writes four Z-characters and may start at capacity - 1, so n can
    // reach capacity + 3.
    uint8_t z[9 + 4];
    int n = 0;
    int current = 0; // versions 1-2 may lock an alphabet
    for (int k = 0; k < length && n < capacity; k++) {
        int alphabet = 0, code = 0;
        if (!find_in_alphabets(m, text[k], &alphabet, &code)) { // a ZSCII escape
            // An escape needs A2: version 3 on shifts with 5; earlier versions shift from the
            // current lock with 2 for one alphabet on or 3 for two on.
            z[n++] = m->version >= 3 ? 5 : uint8_t((2 - current + 3) % 3 == 1 ? 2 : 3);
            z[n++] = 6;
            z[n++] = uint8_t(text[k] >> 5 & 31);
            z[n++] = uint8_t(text[k] & 31);
            continue;
        }
        if (alphabet != current) {
            const int step = (alphabet - current + 3) % 3; // 1 or 2 alphabets on
            if (m->version >= 3) {
                z[n++] = uint8_t(alphabet == 1 ? 4 : 5);
            } else {
                int next_alphabet = -1, next_code = 0;
                // Versions 1 and 2 lock only when the next character is in the same alphabet;
                // otherwise they shift for one.
                const bool lock = k + 1 < length && find_in_alphabets(m, text[k + 1], &next_alphabet, &next_code)
                               && next_alphabet == alphabet;
                // 4 and 5 lock, 2 and 3 shift, and a step of two adds one: from A0 to A2 a shift
                // is 3.
                z[n++] = uint8_t((lock ? 4 : 2) + (step == 1 ? 0 : 1));
                if (lock)
                    current = alphabet;
            }
        }
        z[n++] = uint8_t(code);
    }
    // Padding 5s decode as trailing shifts, which is how zm_decode_word tells a whole word.
    while (n < capacity)
        z[n++] = 5;
    for (int w = 0; w < capacity / 3; w++) {
        uint16_t word = uint16_t(z[3 * w] << 10 | z[3 * w + 1] << 5 | z[3 * w + 2]);
        if (w == capacity / 3 - 1)
            word |= 0x8000;
        out[2 * w] = uint8_t(word >> 8);
        out[2 * w + 1] = uint8_t(word);
    }
}

uint32_t zm_zscii_to_unicode(const zm_machine* m, uint16_t zscii)
{
    if (zscii >= 32 && zscii <= 126)
        return zscii;
    if (zscii == 13)
        return '\n';
    if (zscii == 9 || zscii == 11) // tab and sentence space (version 6 codes)
        return ' ';
    // Codes from 155 map through the Unicode table; entries that are controls or surrogates show
    // as '?'.
    if (zscii >= 155 && zscii < 155 + m->unicode.size()) {
        const uint16_t u = m->unicode[zscii - 155];
        if (u < 32 || (u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF))
            return '?';
        return u;
    }
    return 0;
}

uint16_t zm_unicode_to_zscii(const zm_machine* m, uint32_t ch)
{
    if (ch >= 32 && ch <= 126)
        return uint16_t(ch);
    if (ch == '\n' || ch == '\r')
        return 13;
    for (size_t k = 0; k < m->unicode.size(); k++)
        if (m->unicode[k] == ch)
            return uint16_t(155 + k);
    return 0;
}

uint16_t zm_zscii_lower(const zm_machine* m, uint16_t zscii)
{
    if (zscii >= 'A' && zscii <= 'Z')
        return uint16_t(zscii + 32);
    const uint32_t u = zm_zscii_to_unicode(m, zscii);
    uint32_t lower = u;
    // Latin-1 capitals from 0xC0 to 0xDE, except 0xD7, sit 0x20 below their lower case; 0x152 maps
    // to 0x153.
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7))
        lower = u + 0x20;
    else if (u == 0x152)
        lower = 0x153;
    if (lower == u)
        return zscii;
    const uint16_t z = zm_unicode_to_zscii(m, lower);
    // Keeps the original code when the lower case has no ZSCII code.
    return z ? z : zscii;
}
