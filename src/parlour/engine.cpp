// Engine state and lifecycle.
#include "parlour/parlour.h"

#include <cstdio>

namespace {

constexpr const char* default_plume_path = "./plume";
char plume_path[4096] = "./plume";

} // namespace

const char* parlour_set_plume_path(const char* path)
{
    if (path)
        snprintf(plume_path, sizeof plume_path, "%s", *path ? path : default_plume_path);
    return plume_path;
}
