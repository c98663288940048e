// Thin Lua binding of src/zmachine for the zplay library: reading
// arguments, finding the machine, calling one function, pushing results.
//
//   zmachine.open(path, { width, height, seed, undo }) -> machine | nil, why
//   zmachine.info(path) -> { title, author, headline, description, ifid,
//                            version, release, serial, cover, cover_format } | nil, why
//   m:run(slice) -> "running" | "line" | "key" | "quit" | "halted"
//   m:line(text [, terminator]), m:key(code), m:timeout(partial) -> true | false
//   m:request() -> { max, timeout, wait_number, leftover, terminators = { ... } }
//   m:output() -> { cleared, runs = { { text, style, fg, bg } },
//                   width, rows = { { { text, style, fg, bg }, ... } },
//                   status = { location, score, moves, time } | nil,
//                   transcript, commands }
//   m:save() -> bytes | nil, why;  m:restore(bytes) -> true | nil, why
//   m:undo() -> true | false;  m:restart();  m:error() -> text
//   m:files(save, restore): the story's own SAVE and RESTORE call
//       save(kind, name, bytes) -> true and restore(kind, name) -> bytes
//   m:zscii(codepoint) -> input code or 0;  m:version() -> number
//   m:words() -> the dictionary's words, one a line
#include "zplay/zplay_binding.h"

#include "parlour/parlour.h"
#include "zmachine/zm_blorb.h"
#include "zmachine/zm_machine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Registry name of the metatable; luaL_checkudata uses it to reject any other userdata.
const char* const machine_type = "zmachine.machine";
// Story files larger than this are not read: the largest a story can be
// is 512 KB, and a Blorb holding one with pictures may be larger.
constexpr long max_file = 64L << 20;

// Lua userdata for one machine: m is null until zm_create succeeds and after __gc. The refs are
// registry slots for the m:files callbacks, LUA_NOREF when unset.
struct machine_box {
    zm_machine* m;
    lua_State* L; // the state whose callbacks run during zm_run
    int save_ref;
    int restore_ref;
};

bool read_file(const char* path, std::vector<uint8_t>* out, std::string* why)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        *why = std::string("cannot open the story file: ") + strerror(errno);
        return false;
    }
    struct stat st;
    // Directories and devices are refused before their size is trusted.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        *why = "the story is not a plain file";
        return false;
    }
    bool ok = fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? ftell(f) : -1;
    // ftell after seeking to the end gives the length; a failed seek, -1 or more than 64 MB fails
    // the load.
    if (size < 0 || size > max_file || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        *why = size > max_file ? "the story file is too large" : "cannot read the story file";
        return false;
    }
    out->resize(size_t(size));
    // A short read counts as failure, so a truncated story is never passed on.
    ok = fread(out->data(), 1, out->size(), f) == out->size();
    fclose(f);
    if (!ok)
        *why = "cannot read the story file";
    return ok;
}

machine_box* check_box(lua_State* L)
{
    auto* box = static_cast<machine_box*>(luaL_checkudata(L, 1, machine_type));
    // luaL_error does not return, so callers never get a closed box.
    if (!box->m)
        luaL_error(L, "the machine is closed");
    return box;
}

int push_failure(lua_State* L, const std::string& why)
{
    lua_pushnil(L);
    lua_pushstring(L, why.c_str());
    return 2;
}

// The story's own SAVE and RESTORE: the Lua functions given by m:files,
// called while zm_run runs inside m:run.
int call_save(void* user, zm_file_kind kind, const std::string& name, const std::vector<uint8_t>& bytes)
{
    auto* box = static_cast<machine_box*>(user);
    lua_State* L = box->L;
    // Returns -1 to the machine when no callback is set, or outside m:run, where L is null.
    if (!L || box->save_ref == LUA_NOREF)
        return -1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, box->save_ref);
    lua_pushstring(L, kind == zm_file_save ? "save" : "auxiliary");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // lua_pcall leaves exactly one value, the result or the error message, popped below either
    // way; only a true result counts as saved.
    const bool ok = lua_pcall(L, 3, 1, 0) == 0 && lua_toboolean(L, -1);
    lua_pop(L, 1);
    return ok ? 0 : -1;
}

int call_restore(void* user, zm_file_kind kind, const std::string& name, std::vector<uint8_t>* bytes)
{
    auto* box = static_cast<machine_box*>(user);
    lua_State* L = box->L;
    if (!L || box->restore_ref == LUA_NOREF)
        return -1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, box->restore_ref);
    lua_pushstring(L, kind == zm_file_save ? "save" : "auxiliary");
    lua_pushlstring(L, name.data(), name.size());
    int result = -1;
    // Only a string result is taken as the file's bytes; nil, another type or a Lua error makes
    // the restore fail.
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        bytes->assign(s, s + n);
        result = 0;
    }
    lua_pop(L, 1);
    return result;
}

int integer_field(lua_State* L, int table, const char* name, int fallback)
{
    lua_getfield(L, table, name);
    // Missing or non-numeric fields keep the fallback.
    const int value = lua_isnumber(L, -1) ? int(lua_tointeger(L, -1)) : fallback;
    lua_pop(L, 1);
    return value;
}

int zmachine_open(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    zm_config config;
    if (lua_istable(L, 2)) {
        config.screen_width = integer_field(L, 2, "width", config.screen_width);
        config.screen_height = integer_field(L, 2, "height", config.screen_height);
        // A missing seed gives 0, whereas the other options keep the config's defaults.
        config.random_seed = uint32_t(integer_field(L, 2, "seed", 0));
        config.undo_depth = integer_field(L, 2, "undo", config.undo_depth);
    }
    std::vector<uint8_t> file, story;
    std::string why;
    // Both steps fill why on failure, which is returned as nil, why.
    if (!read_file(path, &file, &why) || zm_blorb_story(file.data(), file.size(), &story, &why) != 0)
        return push_failure(L, why);
    // The box gets its metatable before zm_create, so it is collected through __gc even if
    // creation fails.
    auto* box = static_cast<machine_box*>(lua_newuserdata(L, sizeof(machine_box)));
    *box = machine_box{nullptr, nullptr, LUA_NOREF, LUA_NOREF};
    luaL_getmetatable(L, machine_type);
    lua_setmetatable(L, -2);
    // The callbacks get the box, not the machine, so they can reach the Lua state and refs.
    config.host.user = box;
    config.host.save = call_save;
    config.host.restore = call_restore;
    box->m = zm_create(story.data(), story.size(), config, &why);
    if (!box->m)
        return push_failure(L, why);
    return 1;
}

void set_string(lua_State* L, const char* name, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, name);
}

void set_number(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

int push_info(lua_State* L, bool with_cover)
{
    const char* path = luaL_checkstring(L, 1);
    std::vector<uint8_t> file;
    std::string why;
    zm_story_info info;
    // Only the file's bytes are read; no machine is made for info.
    if (!read_file(path, &file, &why) || zm_story_info_read(file.data(), file.size(), &info, &why) != 0)
        return push_failure(L, why);
    lua_newtable(L);
    set_string(L, "title", info.title);
    set_string(L, "author", info.author);
    set_string(L, "headline", info.headline);
    set_string(L, "description", info.description);
    set_string(L, "first_published", info.first_published);
    set_string(L, "ifid", info.ifid);
    set_string(L, "serial", info.serial);
    set_number(L, "version", info.version);
    set_number(L, "release", info.release);
    // Cover bytes are added only when asked for and present; zplay_story_info later swaps them for
    // a file path.
    if (with_cover && !info.cover.empty()) {
        lua_pushlstring(L, reinterpret_cast<const char*>(info.cover.data()), info.cover.size());
        lua_setfield(L, -2, "cover");
        set_string(L, "cover_format", info.cover_format);
    }
    return 1;
}

int zmachine_info(lua_State* L)
{
    return push_info(L, true);
}

const char* status_name(zm_status s)
{
    switch (s) {
    case zm_status_running:
        return "running";
    case zm_status_line:
        return "line";
    case zm_status_key:
        return "key";
    case zm_status_quit:
        return "quit";
    default:
        return "halted";
    }
}

int machine_run(lua_State* L)
{
    machine_box* box = check_box(L);
    // The slice defaults to 1e6; zero, negative or values of 1e12 and more also fall back to
    // 1000000.
    const double slice = luaL_optnumber(L, 2, 1e6);
    // L is set only for the length of zm_run so call_save and call_restore can call Lua; outside
    // it they report failure.
    box->L = L;
    const zm_status s = zm_run(box->m, slice > 0 && slice < 1e12 ? uint64_t(slice) : 1000000);
    box->L = nullptr;
    lua_pushstring(L, status_name(s));
    return 1;
}

int machine_line(lua_State* L)
{
    machine_box* box = check_box(L);
    size_t n = 0;
    // The length n keeps any zero bytes in the Lua string.
    const char* text = luaL_checklstring(L, 2, &n);
    const int terminator = int(luaL_optinteger(L, 3, zm_key_return));
    lua_pushboolean(L, zm_answer_line(box->m, std::string(text, n), uint16_t(terminator)) == 0);
    return 1;
}

int machine_key(lua_State* L)
{
    machine_box* box = check_box(L);
    const lua_Integer code = luaL_checkinteger(L, 2);
    // Codes outside 0 to 1023 are rejected before the machine sees them.
    lua_pushboolean(L, code >= 0 && code <= 1023 && zm_answer_key(box->m, uint16_t(code)) == 0);
    return 1;
}

int machine_timeout(lua_State* L)
{
    machine_box* box = check_box(L);
    // An absent partial line is passed as an empty string.
    lua_pushboolean(L, zm_answer_timeout(box->m, luaL_optstring(L, 2, "")) == 0);
    return 1;
}

int machine_request(lua_State* L)
{
    machine_box* box = check_box(L);
    const zm_request& r = zm_current_request(box->m);
    lua_newtable(L);
    set_number(L, "max", r.max_length);
    set_number(L, "timeout", r.timeout_tenths);
    set_number(L, "wait_number", r.wait_number);
    set_string(L, "leftover", r.leftover);
    lua_newtable(L);
    // Terminators become a Lua array starting at index 1.
    for (size_t k = 0; k < r.terminators.size(); k++) {
        lua_pushnumber(L, r.terminators[k]);
        lua_rawseti(L, -2, int(k + 1));
    }
    lua_setfield(L, -2, "terminators");
    return 1;
}

void push_run(lua_State* L, const std::string& text, uint8_t style, int16_t fg, int16_t bg)
{
    lua_createtable(L, 0, 4);
    set_string(L, "text", text);
    set_number(L, "style", style);
    set_number(L, "fg", fg);
    set_number(L, "bg", bg);
}

void append_utf8(std::string* s, uint32_t ch)
{
    // One byte below 0x80, two below 0x800, three otherwise: 0xE9 gives C3 A9.
    if (ch < 0x80) {
        s->push_back(char(ch));
    } else if (ch < 0x800) {
        s->push_back(char(0xC0 | ch >> 6));
        s->push_back(char(0x80 | (ch & 0x3F)));
    } else {
        s->push_back(char(0xE0 | ch >> 12));
        s->push_back(char(0x80 | (ch >> 6 & 0x3F)));
        s->push_back(char(0x80 | (ch & 0x3F)));
    }
}

// A row of the upper window as runs of cells that look alike.
void push_row(lua_State* L, const zm_output& out, int row)
{
    lua_newtable(L);
    int n = 0;
    // upper is a row-major grid of width cells per row.
    const zm_cell* cells = out.upper.data() + size_t(row) * out.width;
    for (int c = 0; c < out.width;) {
        const zm_cell& first = cells[c];
        std::string text;
        int end = c;
        // The run grows while style and both colours match the first cell; cells styled A, A, B
        // give runs of two and one.
        while (end < out.width && cells[end].style == first.style && cells[end].foreground == first.foreground
               && cells[end].background == first.background)
            append_utf8(&text, cells[end++].ch);
        push_run(L, text, first.style, first.foreground, first.background);
        lua_rawseti(L, -2, ++n);
        c = end;
    }
}

int machine_output(lua_State* L)
{
    machine_box* box = check_box(L);
    zm_output out;
    zm_take_output(box->m, &out);
    lua_newtable(L);
    lua_pushboolean(L, out.cleared);
    lua_setfield(L, -2, "cleared");
    lua_createtable(L, int(out.runs.size()), 0);
    for (size_t k = 0; k < out.runs.size(); k++) {
        const zm_text_run& r = out.runs[k];
        push_run(L, r.text, r.style, r.foreground, r.background);
        lua_rawseti(L, -2, int(k + 1));
    }
    lua_setfield(L, -2, "runs");
    set_number(L, "width", out.width);
    // Each row of the upper window becomes a list of runs from push_row.
    lua_createtable(L, out.rows, 0);
    for (int r = 0; r < out.rows; r++) {
        push_row(L, out, r);
        lua_rawseti(L, -2, r + 1);
    }
    lua_setfield(L, -2, "rows");
    if (out.status.shown) {
        lua_createtable(L, 0, 4);
        set_string(L, "location", out.status.location);
        // Field names follow is_time: hours and minutes for a timed game, score and moves
        // otherwise, with time telling which.
        set_number(L, out.status.is_time ? "hours" : "score", out.status.score_or_hours);
        set_number(L, out.status.is_time ? "minutes" : "moves", out.status.moves_or_minutes);
        lua_pushboolean(L, out.status.is_time);
        lua_setfield(L, -2, "time");
        // The status table is set only when the line was shown; otherwise status is nil.
        lua_setfield(L, -2, "status");
    }
    set_string(L, "transcript", out.transcript);
    set_string(L, "commands", out.commands);
    return 1;
}

int machine_save(lua_State* L)
{
    machine_box* box = check_box(L);
    std::vector<uint8_t> bytes;
    // Any failure of zm_save is reported as not waiting for input.
    if (zm_save(box->m, &bytes) != 0)
        return push_failure(L, "the story can be saved only while it waits for input");
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 1;
}

int machine_restore(lua_State* L)
{
    machine_box* box = check_box(L);
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, 2, &n);
    std::string why;
    if (zm_restore(box->m, reinterpret_cast<const uint8_t*>(bytes), n, &why) != 0)
        return push_failure(L, why);
    lua_pushboolean(L, 1);
    return 1;
}

int machine_undo(lua_State* L)
{
    // True only when zm_undo returns 0.
    lua_pushboolean(L, zm_undo(check_box(L)->m) == 0);
    return 1;
}

int machine_restart(lua_State* L)
{
    zm_restart(check_box(L)->m);
    return 0;
}

int machine_error(lua_State* L)
{
    lua_pushstring(L, zm_error(check_box(L)->m).c_str());
    return 1;
}

int machine_version(lua_State* L)
{
    lua_pushnumber(L, zm_version(check_box(L)->m));
    return 1;
}

// Far more than any story's dictionary holds (Inform's largest have a few
// thousand words); bounds what a hostile file can make the player keep.
constexpr size_t max_words = 20000;

int machine_words(lua_State* L)
{
    std::string text;
    for (const std::string& word : zm_dictionary_words(check_box(L)->m, max_words)) {
        if (!text.empty())
            text += '\n';
        text += word;
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int machine_zscii(lua_State* L)
{
    machine_box* box = check_box(L);
    const lua_Integer ch = luaL_checkinteger(L, 2);
    // Out-of-range code points give 0, as an unknown character does.
    lua_pushnumber(L, ch >= 0 && ch <= 0x10FFFF ? zm_unicode_to_zscii(box->m, uint32_t(ch)) : 0);
    return 1;
}

// Resetting to LUA_NOREF makes a second drop do nothing.
void drop_ref(lua_State* L, int* ref)
{
    if (*ref != LUA_NOREF)
        luaL_unref(L, LUA_REGISTRYINDEX, *ref);
    *ref = LUA_NOREF;
}

void replace_ref(lua_State* L, int index, int* ref)
{
    drop_ref(L, ref);
    // Anything but a function, nil included, only clears the callback.
    if (lua_isfunction(L, index)) {
        lua_pushvalue(L, index);
        *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

int machine_files(lua_State* L)
{
    machine_box* box = check_box(L);
    replace_ref(L, 2, &box->save_ref);
    replace_ref(L, 3, &box->restore_ref);
    return 0;
}

int machine_gc(lua_State* L)
{
    // luaL_checkudata is used directly because check_box would raise on a box whose m is null.
    auto* box = static_cast<machine_box*>(luaL_checkudata(L, 1, machine_type));
    zm_destroy(box->m);
    box->m = nullptr;
    drop_ref(L, &box->save_ref);
    drop_ref(L, &box->restore_ref);
    return 0;
}

const luaL_Reg machine_methods[] = {
    {"run", machine_run},
    {"line", machine_line},
    {"key", machine_key},
    {"timeout", machine_timeout},
    {"request", machine_request},
    {"output", machine_output},
    {"save", machine_save},
    {"restore", machine_restore},
    {"undo", machine_undo},
    {"restart", machine_restart},
    {"error", machine_error},
    {"version", machine_version},
    {"zscii", machine_zscii},
    {"words", machine_words},
    {"files", machine_files},
    {nullptr, nullptr},
};

const luaL_Reg zmachine_functions[] = {
    {"open", zmachine_open},
    {"info", zmachine_info},
    {nullptr, nullptr},
};

// Registers the table in the engine state of a story file.
int zplay_init()
{
    // Nothing is registered without an engine state, or unless the global API is the string zplay.
    lua_State* L = parlour_state();
    if (!L)
        return 0;
    lua_getglobal(L, "API");
    const bool story = lua_isstring(L, -1) && strcmp(lua_tostring(L, -1), "zplay") == 0;
    lua_pop(L, 1);
    if (!story)
        return 0;
    // The metatable is its own __index, so methods resolve on the userdata; luaL_register with a
    // null name adds them to the table on top.
    luaL_newmetatable(L, machine_type);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, machine_gc);
    lua_setfield(L, -2, "__gc");
    luaL_register(L, nullptr, machine_methods);
    lua_pop(L, 1);
    // Creates or reuses the global zmachine table and leaves it on the stack, hence the pop.
    luaL_register(L, "zmachine", zmachine_functions);
    lua_pop(L, 1);
    return 0;
}

parlour_extension zplay_extension = {{nullptr, nullptr}, zplay_init, nullptr, nullptr, nullptr};

} // namespace

void zplay_register()
{
    parlour_register_extension(&zplay_extension);
}

int zplay_story_info(lua_State* L)
{
    // With a second argument the cover is written to that base name plus .png or .jpg, and its
    // path stored as cover_file.
    const char* cover_base = luaL_optstring(L, 2, nullptr);
    const int results = push_info(L, cover_base != nullptr);
    if (results != 1 || !cover_base)
        return results;
    // After these two fields, the info table sits at -3, cover bytes at -2 and the format at -1.
    lua_getfield(L, -1, "cover");
    size_t n = 0;
    const char* bytes = lua_tolstring(L, -1, &n);
    lua_getfield(L, -2, "cover_format");
    const char* format = lua_tostring(L, -1);
    if (bytes && format) {
        const std::string file = std::string(cover_base) + (strcmp(format, "png") == 0 ? ".png" : ".jpg");
        // An existing readable file is reused, not rewritten.
        bool have = access(file.c_str(), R_OK) == 0;
        if (!have) {
            FILE* f = fopen(file.c_str(), "wb");
            have = f && fwrite(bytes, 1, n, f) == n;
            if (f && fclose(f) != 0)
                have = false;
            // A failed or short write removes the partial file.
            if (!have)
                remove(file.c_str());
        }
        if (have) {
            lua_pushstring(L, file.c_str());
            // -4 is the info table, with cover, format and the path string above it.
            lua_setfield(L, -4, "cover_file");
        }
    }
    // Pops cover and format, then sets cover to nil so the bytes are not returned to Lua.
    lua_pop(L, 2);
    lua_pushnil(L);
    lua_setfield(L, -2, "cover");
    return 1;
}
