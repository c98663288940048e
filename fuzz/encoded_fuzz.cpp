// The encoded-script reader. The input is taken as a stored (encoded)
// script file. Read by the engine's script loader, from disk and from a
// game archive, it must compile exactly as the one-piece decoding of the
// whole file does (same status, same message), whatever the 4096-byte
// blocks cut through. The same bytes read as a plain script must compile
// as they are. Encoding in blocks cut where the input says must give back
// every byte, and parlour_encode_file must write the same stored form.
//
// Decoded texts that start with the bytecode mark (0x1B) are skipped:
// LuaJIT loads bytecode without verifying it, which is outside the reader.
#include "fuzz_support.h"
#include "parlour/encoded.h"
#include "parlour/engine_state.h"
#include "parlour/gpk.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lualib.h>
}

namespace {

const char* const target = "encoded_fuzz";

std::string decoded(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    encoded_decode_block(reinterpret_cast<uint8_t*>(text.data()), text.size(), encoded_initial_chain);
    return text;
}

// Status and message (or "chunk") of compiling through the loader.
std::string through_loader(lua_State* L, const char* name, int encoded)
{
    const int status = load_script(L, name, encoded);
    std::string result = std::to_string(status) + ":";
    if (lua_gettop(L) != 1)
        fuzz_fail(target, "the loader left other than one value");
    result += status == 0 ? "chunk" : lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
}

std::string through_buffer(lua_State* L, const std::string& text, const std::string& chunk_name)
{
    const int status = luaL_loadbuffer(L, text.data(), text.size(), chunk_name.c_str());
    std::string result = std::to_string(status) + ":" + (status == 0 ? "chunk" : lua_tostring(L, -1));
    lua_settop(L, 0);
    return result;
}

// An archive holding the bytes under "s.lua".
void write_archive(const std::string& path, const uint8_t* data, size_t size)
{
    std::string bytes = "GPK1";
    const uint32_t directory = 1 + 5 + 8, offset = 8 + directory, length = uint32_t(size);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes += char(v >> (8 * i));
    };
    u32(directory);
    bytes += char(5);
    bytes += "s.lua";
    u32(offset);
    u32(length);
    bytes.append(reinterpret_cast<const char*>(data), size);
    fuzz_write_file(path, bytes.data(), bytes.size());
}

void check_round_trip(const uint8_t* data, size_t size)
{
    // Encode the input in blocks whose lengths come from its own bytes;
    // decode in other blocks; every byte must come back.
    std::vector<uint8_t> stored(data, data + size);
    uint8_t chain = encoded_initial_chain;
    for (size_t at = 0, i = 0; at < size; i++) {
        const size_t length = std::min<size_t>(size - at, 1 + data[i % size] % 61);
        chain = encoded_encode_block(stored.data() + at, length, chain);
        at += length;
    }
    std::vector<uint8_t> back = stored;
    uint8_t previous = encoded_initial_chain;
    for (size_t at = 0, i = 0; at < size; i++) {
        const size_t length = std::min<size_t>(size - at, 1 + data[(i * 7) % size] % 13);
        previous = encoded_decode_block(back.data() + at, length, previous);
        at += length;
    }
    if (size && memcmp(back.data(), data, size) != 0)
        fuzz_fail(target, "encoding and decoding lost bytes");

    static const std::string plain = fuzz_scratch("plain.lua"), encoded = fuzz_scratch("encoded.lua");
    fuzz_write_file(plain, data, size);
    if (parlour_encode_file(plain.c_str(), encoded.c_str()) != 0)
        fuzz_fail(target, "parlour_encode_file failed");
    FILE* in = fopen(encoded.c_str(), "rb");
    std::vector<uint8_t> written(size + 1);
    const size_t got = in ? fread(written.data(), 1, written.size(), in) : 0;
    if (in)
        fclose(in);
    if (got != size || (size && memcmp(written.data(), stored.data(), size) != 0))
        fuzz_fail(target, "parlour_encode_file wrote another stored form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = fuzz_scratch("script.lua"), archive = fuzz_scratch("scripts.gpk");
    static lua_State* L = luaL_newstate();
    check_round_trip(data, size);
    fuzz_write_file(file, data, size);

    const std::string text = decoded(data, size);
    if (!text.empty() && text[0] == '\x1b')
        return 0;
    const std::string want = through_buffer(L, text, "@" + file);
    if (through_loader(L, file.c_str(), 1) != want)
        fuzz_fail(target, "the encoded file compiles otherwise than its decoding");

    if (size == 0 || data[0] != '\x1b') {
        const std::string plain(reinterpret_cast<const char*>(data), size);
        if (through_loader(L, file.c_str(), 0) != through_buffer(L, plain, "@" + file))
            fuzz_fail(target, "the plain file compiles otherwise than its bytes");
    }

    // The same stored bytes served by a game archive.
    write_archive(archive, data, size);
    engine.archive = gpk_open(archive.c_str());
    if (!engine.archive)
        fuzz_fail(target, "the scratch archive does not open");
    const std::string from_archive = through_loader(L, "S.lua", 1);
    gpk_close(engine.archive);
    engine.archive = nullptr;
    if (from_archive != through_buffer(L, text, "@S.lua"))
        fuzz_fail(target, "the archived file compiles otherwise than its decoding");
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
