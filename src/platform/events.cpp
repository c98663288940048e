// Input events translated into host events for system.poll, and time and
// waiting.
#include "platform/platform.h"
#include "common/saturate.h"

#include <SDL.h>

extern "C" {
#include <lua.h>
}

#include <string>
#include <sys/wait.h>

namespace {

// Collects every finished child (the speech processes) without blocking.
void reap_children()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// The scancode's name with A..Z lowered; other bytes unchanged. Names of
// any length are kept whole.
std::string key_name(SDL_Scancode scancode)
{
    std::string name = SDL_GetScancodeName(scancode);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

std::string button_name(int button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return "left";
    case SDL_BUTTON_MIDDLE:
        return "middle";
    case SDL_BUTTON_RIGHT:
        return "right";
    default:
        return "btn" + std::to_string(button);
    }
}

void push_string(lua_State* L, const std::string& s)
{
    lua_pushlstring(L, s.data(), s.size());
}

// Each push_* returns the number of values pushed; 0 skips the event.

int push_window_event(lua_State* L, const SDL_WindowEvent& e)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        lua_pushliteral(L, "exposed");
        return 1;
    case SDL_WINDOWEVENT_RESIZED:
        lua_pushliteral(L, "resized");
        lua_pushnumber(L, e.data1);
        lua_pushnumber(L, e.data2);
        platform_drop_window_buffer();
        return 3;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Keys pressed while another window had focus are not ours.
        SDL_FlushEvent(SDL_KEYDOWN);
        SDL_FlushEvent(SDL_KEYUP);
        return 0;
    default:
        return 0;
    }
}

int push_key(lua_State* L, const char* event, const SDL_KeyboardEvent& e)
{
    lua_pushstring(L, event);
    push_string(L, key_name(e.keysym.scancode));
    return 2;
}

// Takes every further queued event of the given type out of the queue,
// also from behind other kinds, and hands each to merge. The queue is not
// pumped again.
template <typename Merge>
void take_queued(SDL_EventType type, Merge merge)
{
    SDL_Event next;
    while (SDL_PeepEvents(&next, 1, SDL_GETEVENT, type, type) > 0)
        merge(next);
}

int push_motion(lua_State* L, const SDL_MouseMotionEvent& e)
{
    int x = e.x, y = e.y;
    double dx = e.xrel, dy = e.yrel;
    take_queued(SDL_MOUSEMOTION, [&](const SDL_Event& next) {
        x = next.motion.x;
        y = next.motion.y;
        dx += next.motion.xrel;
        dy += next.motion.yrel;
    });
    lua_pushliteral(L, "mousemotion");
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, dx);
    lua_pushnumber(L, dy);
    return 5;
}

int push_wheel(lua_State* L, const SDL_MouseWheelEvent& e)
{
    double dy = e.y;
    take_queued(SDL_MOUSEWHEEL, [&](const SDL_Event& next) { dy += next.wheel.y; });
    lua_pushliteral(L, "mousewheel");
    lua_pushnumber(L, dy);
    return 2;
}

int push_button_down(lua_State* L, const SDL_MouseButtonEvent& e)
{
    // Capture keeps a drag started in the window reporting outside it.
    if (e.button == SDL_BUTTON_LEFT)
        SDL_CaptureMouse(SDL_TRUE);
    lua_pushliteral(L, "mousedown");
    push_string(L, button_name(e.button));
    lua_pushnumber(L, e.x);
    lua_pushnumber(L, e.y);
    lua_pushnumber(L, e.clicks);
    return 5;
}

int push_button_up(lua_State* L, const SDL_MouseButtonEvent& e)
{
    if (e.button == SDL_BUTTON_LEFT)
        SDL_CaptureMouse(SDL_FALSE);
    lua_pushliteral(L, "mouseup");
    push_string(L, button_name(e.button));
    lua_pushnumber(L, e.x);
    lua_pushnumber(L, e.y);
    return 4;
}

int push_event(lua_State* L, const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        lua_pushliteral(L, "quit");
        return 1;
    case SDL_APP_DIDENTERBACKGROUND:
        lua_pushliteral(L, "save");
        return 1;
    case SDL_APP_DIDENTERFOREGROUND:
        platform_set_repaint();
        lua_pushliteral(L, "exposed");
        return 1;
    case SDL_WINDOWEVENT:
        return push_window_event(L, e.window);
    case SDL_KEYDOWN:
        return push_key(L, "keydown", e.key);
    case SDL_KEYUP:
        return push_key(L, "keyup", e.key);
    case SDL_TEXTINPUT:
        lua_pushliteral(L, "text");
        lua_pushstring(L, e.text.text);
        return 2;
    case SDL_MOUSEMOTION:
        return push_motion(L, e.motion);
    case SDL_MOUSEBUTTONDOWN:
        return push_button_down(L, e.button);
    case SDL_MOUSEBUTTONUP:
        return push_button_up(L, e.button);
    case SDL_MOUSEWHEEL:
        return push_wheel(L, e.wheel);
    default:
        return 0;
    }
}

// Seconds as whole milliseconds, truncated toward zero. Saturates at the
// 32-bit range; NaN gives 0.
int32_t seconds_to_ms(float seconds)
{
    return saturate_i32(seconds * 1000.0f);
}

// Counts the queued events without taking any: -1 when the event system
// failed, else the count.
int queued_events()
{
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace

int platform_poll(lua_State* L)
{
    reap_children();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (const int count = push_event(L, e))
            return count;
    }
    return 0;
}

void platform_start_input()
{
    SDL_StartTextInput();
}

double platform_time()
{
    return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency();
}

// A negative (or NaN) duration returns at once instead of becoming a huge
// unsigned delay.
void platform_sleep(float seconds)
{
    const int32_t ms = seconds_to_ms(seconds);
    if (ms > 0)
        SDL_Delay((Uint32)ms);
}

// Probes first, then every 10 ms: input already queued returns at once and
// new input is noticed within about 10 ms. A negative time waits without a
// deadline.
int platform_wait(float seconds)
{
    const int32_t ms = seconds_to_ms(seconds);
    const Uint32 deadline = SDL_GetTicks() + (Uint32)ms;
    for (;;) {
        const int queued = queued_events();
        if (queued < 0)
            return 0;
        if (queued > 0)
            return 1;
        if (ms == 0)
            return 0;
        if (ms > 0 && (Sint32)(deadline - SDL_GetTicks()) <= 0)
            return 0;
        SDL_Delay(10);
    }
}
