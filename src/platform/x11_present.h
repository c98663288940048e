// The window shown on an X server through a shared memory image of the
// platform's own, without SDL's renderer (window.cpp decides which path a
// window takes). Used on a local X server with the MIT-SHM extension whose
// window has a 24-bit TrueColor visual of 32-bit pixels; anything else
// keeps SDL's path.
#pragma once

#include <cstdint>

struct SDL_Window;

// True when the window is presented through this path from now on. Makes
// the image at the window's size at once and starts the X server and a
// helper thread touching its memory while the player starts up: the first
// touch of 8 MB of new memory is what the first frame waited on.
bool x11_present_open(SDL_Window* window);

// The window buffer (bytes R, G, B, A; w * 4 bytes a row) at this size,
// made with its image when the size differs from the image's; nullptr
// when it can't be made.
uint8_t* x11_present_buffer(int w, int h);

// Frees the buffer and the image (the next x11_present_buffer makes new
// ones).
void x11_present_release();

// Shows the rectangle (already clipped to the buffer) and waits until the
// server has drawn it, so the image may be written again.
void x11_present_flip(int x, int y, int w, int h);

void x11_present_close();
