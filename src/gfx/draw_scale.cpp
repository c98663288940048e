// Resampling with stb_image_resize, whose implementation is compiled into
// this unit from the installed header (static, so it stays private here).
#include "gfx/draw_copy.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

int scale_into(image_view src, image_view dst)
{
    const int ok = stbir_resize_uint8(src.data, src.width, src.height, 0, dst.data, dst.width, dst.height, 0, 4);
    return ok ? 0 : -1;
}
