// Script files for dofile and doencfile: read from the game archive when it
// holds the name, else from disk, block by block, decoding the encoded form
// in place with the chain carried from block to block.
#include "parlour/encoded.h"
#include "parlour/engine_state.h"
#include "parlour/gpk.h"
#include "parlour/guard.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Shown for dofile() without a name, which fails as a file that can not be
// opened.
constexpr const char* no_name = "(no name)";

struct script_reader {
    uint8_t previous; // the last stored byte of the encoded form
    FILE* disk;
    gpk_file* packed;
    int encoded;
    int error_number; // errno of the last short read
    char buffer[4096];
};

const char* read_block(lua_State*, void* data, size_t* size)
{
    auto* r = static_cast<script_reader*>(data);
    size_t n = 0;
    errno = 0;
    if (r->disk) {
        if (feof(r->disk))
            return nullptr;
        n = fread(r->buffer, 1, sizeof r->buffer, r->disk);
    } else {
        if (gpk_feof(r->packed))
            return nullptr;
        n = gpk_fread(r->packed, r->buffer, 1, sizeof r->buffer);
    }
    if (n < sizeof r->buffer && errno)
        r->error_number = errno;
    if (n == 0)
        return nullptr;
    if (r->encoded)
        r->previous = encoded_decode_block(reinterpret_cast<uint8_t*>(r->buffer), n, r->previous);
    *size = n;
    return r->buffer;
}

// Replaces the chunk name at index name_at by "cannot WHAT NAME: REASON".
int file_error(lua_State* L, int name_at, const char* what, int error_number)
{
    lua_settop(L, name_at);
    const char* name = lua_tostring(L, name_at) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, name, strerror(error_number));
    lua_remove(L, name_at);
    return LUA_ERRFILE;
}

// Replaces the chunk name at index name_at by "NAME: the guard's refusal".
int refused(lua_State* L, int name_at)
{
    lua_settop(L, name_at);
    lua_pushfstring(L, "%s: %s", lua_tostring(L, name_at) + 1, guard_refusal);
    lua_remove(L, name_at);
    return LUA_ERRFILE;
}

// Opens name on disk for reading: through the file guard while it is on,
// else as it stands. nullptr with errno, or with guard_outside in *outside.
FILE* open_disk(const char* name, guard_use use, bool* outside)
{
    *outside = false;
    if (!engine.guard.on)
        return fopen(name, "rb");
    int fd = guard_open(&engine.guard, name, O_RDONLY, 0, use);
    if (fd == guard_outside)
        *outside = true;
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

// Compiles from the open source with the chunk name at name_at, then
// closes the source; see load_script.
int load_source(lua_State* L, int name_at, script_reader* r, const char* mode)
{
    int status = lua_loadx(L, read_block, r, lua_tostring(L, name_at), mode);
    bool failed = r->disk ? ferror(r->disk) != 0 : gpk_ferror(r->packed) != 0;
    if (r->disk)
        fclose(r->disk);
    else
        gpk_fclose(r->packed);
    if (failed)
        return file_error(L, name_at, "read", r->error_number);
    lua_remove(L, name_at);
    return status;
}

script_reader* new_reader(script_reader* r, int encoded)
{
    r->previous = encoded_initial_chain;
    r->encoded = encoded;
    r->error_number = EIO;
    r->packed = nullptr;
    r->disk = nullptr;
    return r;
}

int run_script(lua_State* L, int encoded)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    int top = lua_gettop(L);
    if (load_script(L, name, encoded) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - top;
}

} // namespace

int load_script(lua_State* L, const char* name, int encoded)
{
    luaL_checkstack(L, 3, "loading a script");
    int name_at = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", name ? name : no_name);
    if (!name)
        return file_error(L, name_at, "open", ENOENT);

    script_reader r;
    new_reader(&r, encoded);
    // A name the engine's archive reader has is read from the archive;
    // every other name is a file on disk, through the file guard.
    r.packed = engine.archive ? gpk_fopen(engine.archive, name) : nullptr;
    if (!r.packed) {
        bool outside = false;
        r.disk = open_disk(name, guard_use::game, &outside);
        if (outside)
            return refused(L, name_at);
        if (!r.disk)
            return file_error(L, name_at, "open", errno);
    }
    return load_source(L, name_at, &r, game_chunk_mode());
}

int load_disk_script(lua_State* L, const char* path, guard_use use, const char* mode)
{
    luaL_checkstack(L, 3, "loading a script");
    int name_at = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", path);
    script_reader r;
    new_reader(&r, 0);
    bool outside = false;
    r.disk = open_disk(path, use, &outside);
    if (outside)
        return refused(L, name_at);
    if (!r.disk)
        return file_error(L, name_at, "open", errno);
    return load_source(L, name_at, &r, mode ? mode : game_chunk_mode());
}

int builtin_dofile(lua_State* L)
{
    return run_script(L, 0);
}

int builtin_doencfile(lua_State* L)
{
    return run_script(L, 1);
}
