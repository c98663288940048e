// The display scale: DPI to scale, and the desktop's DPI read from the
// text of an X resource database.
#include "platform/display_scale.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DisplayScale, IsDpiOver96)
{
    EXPECT_EQ(scale_from_dpi(96), 1.0f);
    EXPECT_EQ(scale_from_dpi(120), 1.25f);
    EXPECT_EQ(scale_from_dpi(144), 1.5f);
    EXPECT_EQ(scale_from_dpi(192), 2.0f);
    for (float unknown : {0.0f, -96.0f, NAN, INFINITY})
        EXPECT_EQ(scale_from_dpi(unknown), 1.0f) << unknown;
}

TEST(DisplayScale, ReadsXftDpiFromResources)
{
    struct resource_case {
        const char* resources;
        float dpi;
    };
    const resource_case cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 120.5", 120.5f},       // last line without a line feed
        {"Xft.dpi:\t192 \r\n", 192},      // trailing blanks
        {"Xcursor.size:\t48\n", 0},       // no entry
        {"Xft.dpi:\t\n", 0},              // no value
        {"Xft.dpi:\tlarge\n", 0},         // not a number
        {"Xft.dpi:\t96x\n", 0},           // more than a number
        {"Xft.dpi:\t0\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t1e999\n", 0},         // beyond a float
        {"Xft.dpi:\tnan\n", 0},
        {"MyXft.dpi:\t192\n", 0},         // another name ending the same way
        {"", 0},
        {nullptr, 0},                     // no resource database at all
    };
    for (const resource_case& c : cases)
        EXPECT_EQ(xft_dpi_from_resources(c.resources), c.dpi) << (c.resources ? c.resources : "(none)");
}
