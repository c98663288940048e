// The platform layer: the one window, its software buffer and texture,
// presentation, input, time and speech. Every SDL call of the program
// lives under src/platform/.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

// The process's memory (heap.cpp): platform_heap_policy is called first
// thing in main; platform_heap_grown after an allocation that may have
// grown the heap.
void platform_heap_policy();
void platform_heap_grown();

// Window and presentation.
int platform_init();                  // 0 on success, -1 on failure
const char* platform_name();          // owned by SDL
float platform_scale();               // DPI / 96, or 1 (display_scale.cpp)
int platform_create_window();         // 0 on success, -1 on failure
const char* platform_exe_path(const char* argv0);
uint8_t* platform_window_buffer(int* width, int* height);
void platform_flip(int x, int y, int w, int h);
void platform_set_icon(const uint8_t* rgba, int w, int h);
void platform_set_title(const char* title);
void platform_window_mode(int mode);  // 0 normal, 1 maximized, 2 fullscreen
void platform_done();

// Releases the window buffer and texture (a resize was seen) and sets the
// repaint flag; the next platform_window_buffer call makes new ones.
void platform_drop_window_buffer();
void platform_set_repaint();

// Advances every time the window buffer is released. A window canvas
// remembers the generation it was made in and is stale once it differs,
// so it never touches a released buffer.
uint64_t platform_buffer_generation();

// The SDL window, for tests and test-only tools that drive it directly.
SDL_Window* platform_sdl_window();

// One input event: its type, then a text (a key or button name, typed
// text) when it has one, then its numbers, in the order system.poll gives
// them to Lua.
struct platform_event {
    const char* type = nullptr;     // static: "keydown", "mousemotion" ...
    std::string text;
    bool has_text = false;
    int number_count = 0;
    double numbers[4] = {};
    void add(double v)
    {
        if (number_count < 4)
            numbers[number_count++] = v;
    }
};

// Input and time.
int platform_poll(platform_event* out); // 1 when *out holds the next event, 0 when none is queued
void platform_start_input();
double platform_time();
void platform_sleep(float seconds);
int platform_wait(float seconds);     // 1 when events are queued, else 0

// The system clipboard as UTF-8 text. Setting gives 0, or -1 when the
// clipboard is not available; an empty clipboard reads as "".
int platform_set_clipboard(const char* text);
std::string platform_clipboard();

// Speech through the external spd-say program: at most one child speaks;
// a new text stops it and is spoken once it has ended.
void platform_speak(const char* text);
int platform_is_speaking();
// Collects every finished child process without blocking and starts the
// text waiting to be spoken once the speaking child has ended (the poll
// calls it).
void platform_reap_children();

// SIGINT and SIGTERM: the first asks the player to close (the poll reports
// "quit", waits end at once) and runs on_quit, which must be safe in a
// signal handler; a second ends the process. Call before platform_init.
void platform_watch_quit_signals(void (*on_quit)());
int platform_quit_requested();
