// Script files for dofile and doencfile: read from the game archive when it
// holds the name, else from disk, block by block, decoding the encoded form
// in place with the chain carried from block to block.
#include "parlour/encoded.h"
#include "parlour/engine_state.h"
#include "parlour/gpk.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    r.previous = encoded_initial_chain;
    r.encoded = encoded;
    r.error_number = EIO;
    r.packed = engine.archive ? gpk_fopen(engine.archive, name) : nullptr;
    r.disk = nullptr;
    if (!r.packed) {
        r.disk = fopen(name, "rb");
        if (!r.disk)
            return file_error(L, name_at, "open", errno);
    }

    int status = lua_loadx(L, read_block, &r, lua_tostring(L, name_at), game_chunk_mode());
    bool failed = r.disk ? ferror(r.disk) != 0 : gpk_ferror(r.packed) != 0;
    if (r.disk)
        fclose(r.disk);
    else
        gpk_fclose(r.packed);
    if (failed)
        return file_error(L, name_at, "read", r.error_number);
    lua_remove(L, name_at);
    return status;
}

int builtin_dofile(lua_State* L)
{
    return run_script(L, 0);
}

int builtin_doencfile(lua_State* L)
{
    return run_script(L, 1);
}
