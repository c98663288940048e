// Starts SDL and opens the one window once per test process, whichever
// suite needs it first: the platform layer holds a single window.
#pragma once

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

inline void open_test_window()
{
    if (platform_sdl_window())
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(platform_init(), 0);
    ASSERT_EQ(platform_create_window(), 0);
}
