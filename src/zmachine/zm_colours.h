// The standard colour numbers of set_colour and their true colours.
#pragma once

#include <cstdint>

// The true colour of colour number 2 (black) to 12 (dark grey), or -1.
inline int16_t zm_colour_true(int number)
{
    static const int16_t table[] = {0x0000, 0x001D, 0x0340, 0x03BD, 0x59A0, 0x7C1F, 0x77A0, 0x7FFF, 0x5AD6,
        0x4631, 0x2D6B};
    return number >= 2 && number <= 12 ? table[number - 2] : -1;
}
