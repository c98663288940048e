// Loads the input as an image file through gfx.new(path), the way the
// front end does. Beside sanitizer reports it checks that an image over
// the size limit is never decoded into a canvas, and that a canvas holds
// exactly what stb_image decodes from the same bytes, converted to RGBA.
#include "fuzz_support.h"
#include "gfx/gfx_binding.h"

#include <stb_image.h>

#include <cstring>
#include <vector>

extern "C" {
#include <lualib.h>
}

namespace {

const char* const target = "image_fuzz";

// The expected canvas: stb_image's own decoding of the file, converted.
// (From the file, not from memory: for a cut file the two readers of
// stb_image can disagree.)
bool expected_pixels(const char* path, int* w, int* h, std::vector<uint8_t>* rgba)
{
    int n = 0;
    if (!stbi_info(path, w, h, &n) || !image_size_allowed(*w, *h))
        return false;
    uint8_t* samples = stbi_load(path, w, h, &n, 0);
    if (!samples)
        return false;
    const bool usable = image_size_allowed(*w, *h) && n > 0;
    if (usable) {
        rgba->resize(size_t(*w) * size_t(*h) * 4);
        convert_samples(samples, n, size_t(*w) * size_t(*h), rgba->data());
    }
    stbi_image_free(samples);
    return usable;
}

} // namespace

// stb_image 2.27 decodes some damaged files from memory it never wrote: a
// cut PNM file (its short read is ignored) and JPEG files whose tables or
// scans are missing. Such pixels are whatever the heap held. Filling every
// new block with the same byte makes both decodings of a file agree, so
// the comparison stays a test of gfx.new, not of leftover heap bytes.
//
// Images within the limit may take a gigabyte while decoded (the canvas,
// stb_image's samples and this target's own decoding); a small quarantine
// keeps the freed blocks from piling up past the run's memory limit.
extern "C" const char* __asan_default_options()
{
    return "max_malloc_fill_size=2147483647:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_scratch("image");
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        gfx_open(state);
        lua_setglobal(state, "gfx");
        return state;
    }();
    fuzz_write_file(path, data, size);

    lua_getglobal(L, "gfx");
    lua_getfield(L, -1, "new");
    lua_pushstring(L, path.c_str());
    if (lua_pcall(L, 1, LUA_MULTRET, 0) != 0)
        fuzz_fail(target, "gfx.new raised an error");
    const int results = lua_gettop(L) - 1;

    int w = 0, h = 0;
    std::vector<uint8_t> want;
    const bool decodable = expected_pixels(path.c_str(), &w, &h, &want);
    if (results != (decodable ? 1 : 0))
        fuzz_fail(target, decodable ? "a decodable image gave no canvas" : "an image gave a canvas it should not");
    if (decodable) {
        const pixels_record* p = to_pixels(L, -1);
        if (!p || p->width != w || p->height != h)
            fuzz_fail(target, "the canvas has another size than the decoded image");
        if (memcmp(p->data, want.data(), want.size()) != 0)
            fuzz_fail(target, "the canvas differs from the decoded image");
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
