// testhost: key presses, typed text, mouse clicks, motion, wheel, window
// resizes and quit requests, each pushed into SDL's event queue. The
// player reads them back through system.poll like real input.
#include "testhost_module.h"
#include "platform/platform.h"

#include <SDL.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstring>

namespace {

Uint32 window_id()
{
    SDL_Window* w = platform_sdl_window();
    return w ? SDL_GetWindowID(w) : 0;
}

int push(SDL_Event* e)
{
    return SDL_PushEvent(e) == 1;
}

// The modifier keys held down by the script, carried by every key event as
// SDL's keyboard does: a modifier's own press already includes it.
Uint16 held_modifiers = KMOD_NONE;

Uint16 modifier_of(SDL_Scancode code)
{
    static const struct {
        SDL_Scancode key;
        Uint16 modifier;
    } modifiers[] = {
        {SDL_SCANCODE_LCTRL, KMOD_LCTRL}, {SDL_SCANCODE_RCTRL, KMOD_RCTRL},
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}, {SDL_SCANCODE_RSHIFT, KMOD_RSHIFT},
        {SDL_SCANCODE_LALT, KMOD_LALT}, {SDL_SCANCODE_RALT, KMOD_RALT},
        {SDL_SCANCODE_LGUI, KMOD_LGUI}, {SDL_SCANCODE_RGUI, KMOD_RGUI},
    };
    for (const auto& m : modifiers)
        if (m.key == code)
            return m.modifier;
    return KMOD_NONE;
}

// testhost.key(name [, "down" | "up"]): both by default.
int testhost_key(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* which = luaL_optstring(L, 2, "both");
    SDL_Scancode code = SDL_GetScancodeFromName(name);
    if (code == SDL_SCANCODE_UNKNOWN)
        return luaL_error(L, "unknown key name: %s", name);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.key.windowID = window_id();
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    bool ok = true;
    if (std::strcmp(which, "up") != 0) {
        held_modifiers |= modifier_of(code);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.mod = held_modifiers;
        ok = push(&e) && ok;
    }
    if (std::strcmp(which, "down") != 0) {
        held_modifiers &= Uint16(~modifier_of(code));
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        e.key.keysym.mod = held_modifiers;
        ok = push(&e) && ok;
    }
    lua_pushboolean(L, ok);
    return 1;
}

// testhost.text(s): one text event per call (at most 31 bytes).
int testhost_text(lua_State* L)
{
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window_id();
    if (len >= sizeof e.text.text)
        len = sizeof e.text.text - 1;
    std::memcpy(e.text.text, s, len);
    lua_pushboolean(L, push(&e));
    return 1;
}

Uint8 button_number(const char* name)
{
    if (std::strcmp(name, "right") == 0)
        return SDL_BUTTON_RIGHT;
    if (std::strcmp(name, "middle") == 0)
        return SDL_BUTTON_MIDDLE;
    return SDL_BUTTON_LEFT;
}

// testhost.click(x, y [, button [, clicks]]): a press and a release.
int testhost_click(lua_State* L)
{
    int x = (int)luaL_checknumber(L, 1), y = (int)luaL_checknumber(L, 2);
    Uint8 button = button_number(luaL_optstring(L, 3, "left"));
    int clicks = (int)luaL_optnumber(L, 4, 1);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.button.windowID = window_id();
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = (Uint8)clicks;
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.state = SDL_PRESSED;
    bool ok = push(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    ok = push(&e) && ok;
    lua_pushboolean(L, ok);
    return 1;
}

// testhost.press(x, y [, button [, clicks]]) and testhost.release(x, y
// [, button]): the two halves of a click, for drags.
int push_button(lua_State* L, bool down)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id();
    e.button.button = button_number(luaL_optstring(L, 3, "left"));
    e.button.x = (int)luaL_checknumber(L, 1);
    e.button.y = (int)luaL_checknumber(L, 2);
    e.button.clicks = (Uint8)luaL_optnumber(L, 4, 1);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    lua_pushboolean(L, push(&e));
    return 1;
}

int testhost_press(lua_State* L) { return push_button(L, true); }
int testhost_release(lua_State* L) { return push_button(L, false); }

// testhost.motion(x, y)
int testhost_motion(lua_State* L)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id();
    e.motion.x = (int)luaL_checknumber(L, 1);
    e.motion.y = (int)luaL_checknumber(L, 2);
    lua_pushboolean(L, push(&e));
    return 1;
}

// testhost.wheel(dy): positive away from the user (scrolls back).
int testhost_wheel(lua_State* L)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window_id();
    e.wheel.y = (int)luaL_checknumber(L, 1);
    lua_pushboolean(L, push(&e));
    return 1;
}

// testhost.resize(w, h): resizes the window and reports it as the window
// system would.
int testhost_resize(lua_State* L)
{
    int w = (int)luaL_checknumber(L, 1), h = (int)luaL_checknumber(L, 2);
    SDL_Window* win = platform_sdl_window();
    if (win)
        SDL_SetWindowSize(win, w, h);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id();
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = w;
    e.window.data2 = h;
    lua_pushboolean(L, push(&e));
    return 1;
}

// testhost.quit(): the window's close button.
int testhost_quit(lua_State* L)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    lua_pushboolean(L, push(&e));
    return 1;
}

const luaL_Reg functions[] = {
    {"key", testhost_key},       {"text", testhost_text},   {"click", testhost_click},
    {"motion", testhost_motion}, {"wheel", testhost_wheel}, {"resize", testhost_resize},
    {"quit", testhost_quit},     {"press", testhost_press}, {"release", testhost_release},
    {nullptr, nullptr},
};

} // namespace

int testhost_open(lua_State* L)
{
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    return 1;
}
