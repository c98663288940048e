/*
 * Writes and reads saved games as IFF files of form type IFZS. Writing lays out an IFhd chunk with
 * the story's identity and the PC, the compressed memory, the call stack and, for saves taken at
 * an input, an LNXI chunk holding the upper window. Reading walks the chunks, rejects a save whose
 * identity differs from this story's and rebuilds dynamic memory from CMem or UMem. It then parses
 * the frames, recompresses the memory and hands the snapshot to zm_snapshot_check, so the caller
 * receives only a snapshot that has passed every check.
 */
#include "zmachine/zm_quetzal.h"

#include "zmachine/zm_iff.h"
#include "zmachine/zm_state.h"

#include <cstring>

namespace {

// Chunk id that marks a save taken while waiting for input; the reader compares it with strcmp, so
// the array keeps its terminating zero.
const char resume_input_chunk[] = "LNXI";

// Release, serial, checksum: the story's identity, then the PC.
void identity(const zm_machine* m, uint8_t* out)
{
    // Read from `original`, not live memory, so a story that writes these header bytes does not
    // change its identity.
    out[0] = m->original[0x02];
    out[1] = m->original[0x03];
    memcpy(out + 2, m->original.data() + 0x12, 6);
    out[8] = m->original[0x1C];
    out[9] = m->original[0x1D];
}

void put24(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(uint8_t(v >> 16));
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

void put16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

void write_stacks(const zm_snapshot& s, std::vector<uint8_t>* out)
{
    for (size_t k = 0; k < s.frames.size(); k++) {
        const zm_frame& f = s.frames[k];
        // A frame's evaluation-stack words run from its stack_base to the next frame's base, or to
        // the end of the stack for the last frame; with bases 0 and 3 and five words, frame 0 owns
        // 3 words and frame 1 owns 2.
        const uint32_t end = k + 1 < s.frames.size() ? s.frames[k + 1].stack_base : uint32_t(s.stack.size());
        // Frame 0 has no caller, so its return PC is written as 0.
        put24(out, k == 0 ? 0 : f.return_pc);
        // The low four bits hold the local count, and 0x10 marks a discarded result; frame 0 never
        // gets the bit. A negative store is written as variable 0.
        out->push_back(uint8_t(f.local_count | (f.store == zm_store_discard && k > 0 ? 0x10 : 0)));
        out->push_back(uint8_t(f.store >= 0 ? f.store : 0));
        // The supplied arguments become a mask of low bits: 3 arguments give 0b0111, which is 7.
        out->push_back(uint8_t((1u << f.arg_count) - 1));
        put16(out, uint16_t(end - f.stack_base));
        for (int l = 0; l < f.local_count; l++)
            put16(out, f.locals[l]);
        for (uint32_t w = f.stack_base; w < end; w++)
            put16(out, s.stack[w]);
    }
}

uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

bool read_stacks(const uint8_t* p, size_t length, zm_snapshot* out)
{
    size_t at = 0;
    while (at < length) {
        // Every frame needs an 8-byte header, and the frame limit keeps the parsed stack within
        // what the machine holds.
        if (length - at < 8 || out->frames.size() >= zm_max_frames)
            return false;
        zm_frame f;
        f.return_pc = uint32_t(p[at]) << 16 | uint32_t(p[at + 1]) << 8 | p[at + 2];
        const uint8_t flags = p[at + 3];
        f.local_count = flags & 15;
        f.store = flags & 0x10 ? zm_store_discard : p[at + 4];
        const uint8_t args = p[at + 5];
        // Counts the one bits up from the lowest and stops at the first zero: 0b0111 gives 3, and
        // 0b0101 gives 1.
        while (f.arg_count < 7 && (args >> f.arg_count & 1))
            f.arg_count++;
        const uint32_t words = be16(p + at + 6);
        at += 8;
        // The locals and the stack words must both fit in what remains of the chunk, and the
        // combined stack must stay within zm_stack_words.
        if (length - at < 2u * (f.local_count + words) || out->stack.size() + words > zm_stack_words)
            return false;
        for (int l = 0; l < f.local_count; l++, at += 2)
            f.locals[l] = be16(p + at);
        // Frames share one combined stack, so each base is the stack's size before its own words
        // are added.
        f.stack_base = uint32_t(out->stack.size());
        for (uint32_t w = 0; w < words; w++, at += 2)
            out->stack.push_back(be16(p + at));
        if (out->frames.empty())
            f.store = zm_store_discard; // the main program's frame returns nowhere
        out->frames.push_back(f);
    }
    // An empty chunk yields no frames and counts as damaged.
    return !out->frames.empty();
}

// The upper window in the LNXI chunk: format 1, width, split, rows, then
// rows x width cells of 8 bytes (character in 3, style, foreground and
// background in 2 each).
void write_upper(const zm_upper_window& u, std::vector<uint8_t>* out)
{
    // Format byte 1, which read_upper requires.
    out->push_back(1);
    out->push_back(uint8_t(u.width));
    out->push_back(uint8_t(u.height));
    out->push_back(uint8_t(u.rows));
    for (const zm_cell& c : u.cells) {
        put24(out, c.ch);
        out->push_back(c.style);
        put16(out, uint16_t(c.foreground));
        put16(out, uint16_t(c.background));
    }
}

// A damaged or foreign description leaves the window empty.
void read_upper(const uint8_t* p, size_t length, zm_upper_window* u)
{
    *u = zm_upper_window{};
    // Needs format 1, a nonzero width and a length of exactly 4 + width × rows × 8; width 80 with
    // 2 rows gives 1284 bytes. Any other chunk is ignored, and the load still goes on.
    if (length < 4 || p[0] != 1 || p[1] == 0 || length != 4 + size_t(p[1]) * p[3] * 8)
        return;
    u->width = p[1];
    u->height = p[2];
    u->rows = p[3];
    for (size_t at = 4; at < length; at += 8) {
        zm_cell c;
        c.ch = uint32_t(p[at]) << 16 | uint32_t(p[at + 1]) << 8 | p[at + 2];
        // Values beyond Unicode and control codes become spaces, so the host never draws them.
        if (c.ch > 0x10FFFF || c.ch < 32)
            c.ch = ' ';
        // Style keeps its five low bits, and colours below zm_colour_default are raised to it.
        c.style = p[at + 3] & 31;
        c.foreground = int16_t(be16(p + at + 4));
        c.background = int16_t(be16(p + at + 6));
        if (c.foreground < zm_colour_default)
            c.foreground = zm_colour_default;
        if (c.background < zm_colour_default)
            c.background = zm_colour_default;
        u->cells.push_back(c);
    }
}

} // namespace

void zm_quetzal_write(const zm_machine* m, const zm_snapshot& s, std::vector<uint8_t>* out)
{
    out->clear();
    // The FORM length is left as zero here; the chunks are appended after it and zm_iff_finish
    // runs last.
    const uint8_t head[12] = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'F', 'Z', 'S'};
    out->assign(head, head + 12);
    uint8_t ifhd[13];
    identity(m, ifhd);
    // The PC follows the ten identity bytes as a 24-bit big-endian number.
    ifhd[10] = uint8_t(s.pc >> 16);
    ifhd[11] = uint8_t(s.pc >> 8);
    ifhd[12] = uint8_t(s.pc);
    zm_iff_put(out, "IFhd", ifhd, sizeof ifhd);
    zm_iff_put(out, "CMem", s.memory.data(), s.memory.size());
    std::vector<uint8_t> stacks;
    write_stacks(s, &stacks);
    zm_iff_put(out, "Stks", stacks.data(), stacks.size());
    if (s.resume == zm_resume_input) {
        std::vector<uint8_t> upper;
        write_upper(s.upper, &upper);
        zm_iff_put(out, resume_input_chunk, upper.data(), upper.size());
    }
    zm_iff_finish(out);
}

int zm_quetzal_read(const zm_machine* m, const uint8_t* data, size_t size, zm_snapshot* out, std::string* error)
{
    std::vector<zm_chunk> chunks;
    // Anything whose form type is not IFZS is refused before any chunk is looked at.
    if (!zm_iff_chunks(data, size, "IFZS", &chunks)) {
        *error = "this is not a saved game (Quetzal file)";
        return -1;
    }
    *out = zm_snapshot{};
    bool have_identity = false, have_memory = false, have_stacks = false;
    // Filled by whichever memory chunk comes first; later CMem or UMem chunks are ignored.
    std::vector<uint8_t> memory(m->dynamic_end);
    for (const zm_chunk& c : chunks) {
        const uint8_t* p = data + c.offset;
        // An IFhd shorter than 13 bytes is skipped, which leaves the save incomplete. Its first
        // ten bytes must equal this story's release, serial and checksum.
        if (strcmp(c.id, "IFhd") == 0 && c.length >= 13) {
            uint8_t mine[10];
            identity(m, mine);
            if (memcmp(p, mine, 10) != 0) {
                *error = "this saved game belongs to another story (or another release of it)";
                return -1;
            }
            out->pc = uint32_t(p[10]) << 16 | uint32_t(p[11]) << 8 | p[12];
            have_identity = true;
        } else if (strcmp(c.id, "CMem") == 0 && !have_memory) {
            if (zm_expand_memory(p, c.length, m->original.data(), m->dynamic_end, memory.data()) != 0) {
                *error = "the saved memory is damaged";
                return -1;
            }
            have_memory = true;
        } else if (strcmp(c.id, "UMem") == 0 && !have_memory) {
            // UMem is the dynamic memory uncompressed, so it must be exactly dynamic_end bytes.
            if (c.length != m->dynamic_end) {
                *error = "the saved memory has the wrong size for this story";
                return -1;
            }
            memcpy(memory.data(), p, c.length);
            have_memory = true;
        } else if (strcmp(c.id, "Stks") == 0 && !have_stacks) {
            if (!read_stacks(p, c.length, out)) {
                *error = "the saved stack is damaged";
                return -1;
            }
            have_stacks = true;
        } else if (strcmp(c.id, resume_input_chunk) == 0) {
            // Chunks with ids not named in this chain are skipped.
            out->resume = zm_resume_input;
            read_upper(p, c.length, &out->upper);
        }
    }
    if (!have_identity || !have_memory || !have_stacks) {
        *error = "the saved game is incomplete";
        return -1;
    }
    // Memory is recompressed against the loaded story into the form zm_snapshot_take produces.
    // zm_snapshot_check expands it again as part of its checks, and its result, 0 or -1, is what
    // the caller gets.
    zm_compress_memory(memory.data(), m->original.data(), m->dynamic_end, &out->memory);
    return zm_snapshot_check(m, *out, error);
}
