// The display scale published as SCALE. On X11 the DPI the desktop chose
// (the Xft.dpi resource, which desktops set from their scaling setting and
// other programs follow) comes first: SDL's X11 back end ignores it and
// gives the monitor's physical DPI, or none at all when the monitor reports
// no size. Then SDL's DPI of display 0; then 1.
#include "platform/display_scale.h"
#include "platform/platform.h"

#include <SDL.h>
#ifdef LANTERNIX_X11
#include <X11/Xlib.h>
#endif

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

float scale_from_dpi(float dpi)
{
    if (!std::isfinite(dpi) || dpi <= 0)
        return 1.0f;
    return dpi / 96.0f;
}

float xft_dpi_from_resources(const char* resources)
{
    static const char name[] = "Xft.dpi:";
    for (const char* line = resources; line && *line;) {
        if (strncmp(line, name, sizeof name - 1) == 0) {
            char* end = nullptr;
            const double dpi = strtod(line + sizeof name - 1, &end);
            const bool rest_blank = end && strspn(end, " \t\r") == strcspn(end, "\n");
            if (end != line + sizeof name - 1 && rest_blank && dpi > 0 && dpi <= FLT_MAX)
                return (float)dpi;
            return 0;
        }
        line = strchr(line, '\n');
        if (line)
            line++;
    }
    return 0;
}

namespace {

// The desktop's Xft.dpi when SDL draws through X11, else 0.
float desktop_dpi()
{
#ifdef LANTERNIX_X11
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") != 0)
        return 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const float dpi = xft_dpi_from_resources(XResourceManagerString(display));
    XCloseDisplay(display);
    return dpi;
#else
    return 0;
#endif
}

} // namespace

float platform_scale()
{
    if (const float dpi = desktop_dpi())
        return scale_from_dpi(dpi);
    float hdpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0)
        return 1.0f;
    return scale_from_dpi(hdpi);
}
