// Loads the input as an image file through gfx.new(path), the way the
// front end does. Beside sanitizer reports it checks that an image whose
// header gives a size over the limit is never decoded into a canvas, and
// that a canvas holds exactly what the player's decoder gives for the
// same file, converted to RGBA. Images of more than a million pixels
// within the limit are left out: a few bytes can claim 64 million, which
// take a minute to decode under the sanitizers, through the same code as
// smaller ones.
#include "fuzz_support.h"
#include "gfx/gfx_binding.h"
#include "gfx/image_decode.h"

#include <cstring>
#include <vector>

extern "C" {
#include <lualib.h>
}

namespace {

const char* const target = "image_fuzz";

// The expected canvas: the file's pixels decoded and converted; none
// when its header gives a size over the limit.
bool expected_pixels(const char* path, int* w, int* h, std::vector<uint8_t>* rgba)
{
    decoded_image image;
    if (!decode_image_file(path, &image))
        return false;
    *w = image.width, *h = image.height;
    rgba->resize(size_t(*w) * size_t(*h) * 4);
    convert_samples(image.samples, image.channels, size_t(*w) * size_t(*h), rgba->data());
    free_decoded(&image);
    return true;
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
    int declared_w = 0, declared_h = 0;
    const bool sized = image_memory_size(data, size, &declared_w, &declared_h);
    const bool allowed = sized && image_size_allowed(declared_w, declared_h);
    if (allowed && int64_t(declared_w) * declared_h > (int64_t(1) << 20))
        return 0;
    fuzz_write_file(path, data, size);

    lua_getglobal(L, "gfx");
    lua_getfield(L, -1, "new");
    lua_pushstring(L, path.c_str());
    if (lua_pcall(L, 1, LUA_MULTRET, 0) != 0)
        fuzz_fail(target, "gfx.new raised an error");
    const int results = lua_gettop(L) - 1;

    if (sized && !allowed && results != 0)
        fuzz_fail(target, "an image over the size limit gave a canvas");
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
