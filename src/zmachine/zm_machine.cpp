// Loading a story, the header the interpreter writes, errors, and the
// small public accessors.
#include "zmachine/zm_colours.h"
#include "zmachine/zm_execute.h"
#include "zmachine/zm_output.h"
#include "zmachine/zm_state.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Reads a big-endian 16-bit word.
uint16_t word_at(const uint8_t* p, uint32_t a)
{
    return uint16_t(p[a] << 8 | p[a + 1]);
}

uint32_t max_story_size(int version)
{
    return version <= 3 ? 128 * 1024 : version <= 5 ? 256 * 1024 : 512 * 1024;
}

// The header's length word at 0x1A is scaled by this factor. Example: in version 5, a word of
// 0x8000 declares 128 KB.
uint32_t length_factor(int version)
{
    return version <= 3 ? 2 : version <= 5 ? 4 : 8;
}

// The parts of the file that must be sound before anything runs; the rest
// is checked as it is used.
bool check_story(const uint8_t* story, size_t size, uint32_t* usable, std::string* error)
{
    char text[160];
    if (size < 64) {
        snprintf(text, sizeof text, "The file is too small to be a story file (%zu bytes).", size);
        *error = text;
        return false;
    }
    const int version = story[0];
    if (version == 6) {
        *error = "This is a version 6 story file (with graphics); those are not supported yet.";
        return false;
    }
    if (version < 1 || version > 8) {
        snprintf(text, sizeof text, "This is not a Z-machine story file (version byte %d).", version);
        *error = text;
        return false;
    }
    // Only versions 3 and later are held to the declared length, so a shorter file is refused only
    // there.
    const uint32_t declared = word_at(story, 0x1A) * length_factor(version);
    if (version >= 3 && declared > size) {
        snprintf(text, sizeof text, "The story file is cut short: its header gives %u bytes, the file has %zu.",
            declared, size);
        *error = text;
        return false;
    }
    // The size is capped at 1 MB. When that still exceeds the version's limit, the declared length
    // must fit the limit, and the story is trimmed to it. Example: a version 3 file of 130 KB
    // declaring 100 KB is kept as 100 KB.
    uint32_t length = uint32_t(std::min<size_t>(size, 1u << 20));
    if (length > max_story_size(version)) {
        // Padding past the declared length is allowed; a longer story is not.
        if (declared == 0 || declared > max_story_size(version)) {
            snprintf(text, sizeof text, "The story file is too large for version %d (%zu bytes; at most %u).",
                version, size, max_story_size(version));
            *error = text;
            return false;
        }
        length = declared;
    }
    const uint32_t dynamic_end = word_at(story, 0x0E);
    if (dynamic_end < 64 || dynamic_end > length) {
        snprintf(text, sizeof text, "The story's dynamic memory ends at 0x%04X, outside the file of %u bytes.",
            dynamic_end, length);
        *error = text;
        return false;
    }
    // The initial program counter and the globals table must start inside the usable length.
    if (word_at(story, 0x06) >= length || word_at(story, 0x0C) + 2u > length) {
        *error = "The story's header points outside the file.";
        return false;
    }
    *usable = length;
    return true;
}

// The Unicode translation table named by the header extension, or the
// default one.
bool load_unicode_table(zm_machine* m, std::string* error)
{
    static const uint16_t default_table[] = {0xe4, 0xf6, 0xfc, 0xc4, 0xd6, 0xdc, 0xdf, 0xbb, 0xab, 0xeb, 0xef,
        0xff, 0xcb, 0xcf, 0xe1, 0xe9, 0xed, 0xf3, 0xfa, 0xfd, 0xc1, 0xc9, 0xcd, 0xd3, 0xda, 0xdd, 0xe0, 0xe8,
        0xec, 0xf2, 0xf9, 0xc0, 0xc8, 0xcc, 0xd2, 0xd9, 0xe2, 0xea, 0xee, 0xf4, 0xfb, 0xc2, 0xca, 0xce, 0xd4,
        0xdb, 0xe5, 0xc5, 0xf8, 0xd8, 0xe3, 0xf1, 0xf5, 0xc3, 0xd1, 0xd5, 0xe6, 0xc6, 0xe7, 0xc7, 0xfe, 0xf0,
        0xde, 0xd0, 0xa3, 0x153, 0x152, 0xa1, 0xbf};
    // The default table is used unless a version 5 or later story names its own.
    m->unicode.assign(std::begin(default_table), std::end(default_table));
    // The table address is word 3 of the header extension, so the extension must hold at least 3
    // words.
    if (m->version < 5 || m->extension == 0 || m->extension + 8u > m->size)
        return true;
    if (word_at(m->mem, m->extension) < 3)
        return true;
    const uint32_t table = word_at(m->mem, m->extension + 6);
    if (table == 0)
        return true;
    // The table is a count byte followed by that many 16-bit characters.
    if (table >= m->size || table + 1 + 2u * m->mem[table] > m->size) {
        *error = "The story's Unicode translation table lies outside the file.";
        return false;
    }
    const int count = std::min<int>(m->mem[table], 97); // ZSCII 155 to 251
    m->unicode.clear();
    for (int k = 0; k < count; k++)
        m->unicode.push_back(word_at(m->mem, table + 1 + 2 * k));
    return true;
}

// Copies the header fields into the machine. The routine and string offsets exist only in version
// 7, scaled by 8.
void read_header(zm_machine* m)
{
    const uint8_t* p = m->mem;
    m->version = p[0];
    m->initial_pc = word_at(p, 0x06);
    m->dictionary = word_at(p, 0x08);
    m->objects = word_at(p, 0x0A);
    m->globals = word_at(p, 0x0C);
    m->dynamic_end = word_at(p, 0x0E);
    m->abbreviations = m->version >= 2 ? word_at(p, 0x18) : 0;
    if (m->version >= 5) {
        m->terminators = word_at(p, 0x2E);
        m->alphabet = word_at(p, 0x34);
        m->extension = word_at(p, 0x36);
    }
    if (m->version == 7) {
        m->routine_offset = 8u * word_at(p, 0x28);
        m->string_offset = 8u * word_at(p, 0x2A);
    }
    const uint32_t declared = word_at(p, 0x1A) * length_factor(m->version);
    // The checksum covers bytes from 0x40 up to the declared length, or up to the whole story when
    // that length is 0 or reaches past the end.
    const uint32_t end = declared && declared < m->size ? declared : m->size;
    uint16_t sum = 0;
    for (uint32_t a = 0x40; a < end; a++)
        sum = uint16_t(sum + p[a]);
    m->checksum = sum;
}

// A word of the header extension table, written only when the table has it.
void write_extension_word(zm_machine* m, int index, uint16_t value)
{
    if (m->version < 5 || m->extension == 0)
        return;
    const uint32_t a = m->extension + 2u * index;
    // Writes only when the extension's own word count reaches the index and both bytes lie in
    // dynamic memory.
    if (m->extension + 1u >= m->dynamic_end || a + 1 >= m->dynamic_end || word_at(m->mem, m->extension) < index)
        return;
    m->mem[a] = uint8_t(value >> 8);
    m->mem[a + 1] = uint8_t(value);
}

} // namespace

void zm_write_interpreter_header(zm_machine* m)
{
    uint8_t* p = m->mem;
    const zm_config& c = m->config;
    if (m->version <= 3) {
        // Status line and split screen available, proportional font by default.
        p[0x01] = uint8_t((p[0x01] & ~0x18) | 0x20 | 0x40);
    } else {
        // Bold, italic, fixed pitch and timed input; colours from version 5.
        p[0x01] = uint8_t((p[0x01] & 0x02) | 0x04 | 0x08 | 0x10 | 0x80 | (m->version >= 5 ? 0x01 : 0));
        p[0x1E] = 6;   // an IBM PC, as most interpreters say
        p[0x1F] = 'L';
        // The screen size is given in characters, and from version 5 again in units of 1.
        p[0x20] = uint8_t(m->screen.height);
        p[0x21] = uint8_t(m->screen.width);
    }
    if (m->version >= 5) {
        // No pictures, mouse, sound or menus; undo is there.
        p[0x10] &= uint8_t(~0x01);
        p[0x11] &= uint8_t(~(0x08 | 0x20 | 0x80));
        p[0x22] = 0;
        p[0x23] = uint8_t(m->screen.width);
        p[0x24] = 0;
        p[0x25] = uint8_t(m->screen.height);
        p[0x26] = 1; // units are characters
        p[0x27] = 1;
        p[0x2C] = uint8_t(c.default_background);
        p[0x2D] = uint8_t(c.default_foreground);
        write_extension_word(m, 4, 0); // Flags 3: no transparency
        write_extension_word(m, 5, uint16_t(zm_colour_true(c.default_foreground)));
        write_extension_word(m, 6, uint16_t(zm_colour_true(c.default_background)));
    }
    p[0x32] = 1; // Standard 1.1
    p[0x33] = 1;
    zm_output_sync_transcript(m);
}

void zm_fault(zm_machine* m, const char* format, ...)
{
    // Only the first fault is kept, so later faults cannot overwrite the message that explains the
    // halt.
    if (m->state == zm_status_halted)
        return;
    char what[200];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    char text[260];
    // Both parts are truncated to their fixed buffers, 200 and 260 bytes.
    snprintf(text, sizeof text, "Story error at address 0x%05X: %s", m->instruction_pc, what);
    m->error = text;
    m->state = zm_status_halted;
}

void zm_fault_address(zm_machine* m, const char* what, uint32_t address)
{
    zm_fault(m, "%s (address 0x%05X)", what, address);
}

void zm_header_written(zm_machine* m, uint32_t)
{
    zm_output_sync_transcript(m);
    // Called after the story writes to the header; it refreshes the transcript state and reads bit
    // 0x02 of byte 0x11 into the screen's header_fixed.
    m->screen.header_fixed = (m->mem[0x11] & 2) != 0;
}

zm_machine* zm_create(const uint8_t* story, size_t size, const zm_config& config, std::string* error)
{
    uint32_t length = 0;
    if (!check_story(story, size, &length, error))
        return nullptr;
    auto* m = new zm_machine;
    m->config = config;
    // Only the usable length from check_story is copied, so padding past a declared length is
    // dropped.
    m->memory.assign(story, story + length);
    m->mem = m->memory.data();
    m->size = length;
    read_header(m);
    // The alphabet table is 78 bytes, three alphabets of 26 codes.
    if (m->version >= 5 && m->alphabet && m->alphabet + 78u > m->size) {
        *error = "The story's alphabet table lies outside the file.";
        delete m;
        return nullptr;
    }
    if (!load_unicode_table(m, error)) {
        delete m;
        return nullptr;
    }
    // The snapshot of dynamic memory is taken before the transcript bit is cleared and before the
    // interpreter header is written.
    m->original.assign(m->mem, m->mem + m->dynamic_end);
    m->stack.assign(zm_stack_words, 0);
    zm_screen_init(&m->screen, config.screen_width, config.screen_height);
    zm_random_seed(&m->random, config.random_seed);
    // The transcript bit is the interpreter's to set: no transcript yet.
    m->mem[0x11] &= uint8_t(~0x01);
    zm_reset_execution(m);
    // Written last, after the execution reset, so the interpreter's header bytes are the ones in
    // memory when the story starts.
    zm_write_interpreter_header(m);
    return m;
}

void zm_destroy(zm_machine* m)
{
    delete m;
}

zm_status zm_state(const zm_machine* m)
{
    return m->state;
}

const zm_request& zm_current_request(const zm_machine* m)
{
    return m->input.request;
}

const std::string& zm_error(const zm_machine* m)
{
    return m->error;
}

int zm_version(const zm_machine* m)
{
    return m->version;
}

uint64_t zm_instruction_count(const zm_machine* m)
{
    return m->instructions;
}

size_t zm_memory_use(const zm_machine* m)
{
    // An estimate: each stack entry counts as 2 bytes, and frames count by capacity rather than by
    // size.
    size_t total = sizeof(*m) + m->original.size() + m->stack.size() * 2 + m->frames.capacity() * sizeof(zm_frame);
    total += m->screen.grid.size() * sizeof(zm_cell) + m->game_undo.bytes + m->host_undo.bytes;
    return total;
}

void zm_take_output(zm_machine* m, zm_output* out)
{
    zm_screen_take(&m->screen, out);
}
