// Event translation behind system.poll, with real SDL events pushed into
// SDL's queue; waiting, sleeping and time.
#include "platform/platform.h"
#include "system/system_module.h"
#include "test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using host_event = std::vector<std::string>;

// Builds a key event whose pressed or released state follows its type; repeat and mod default to a
// plain first press.
SDL_Event key(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text(const char* s)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // snprintf cuts text longer than SDL's fixed buffer and always ends it with a null.
    snprintf(e.text.text, sizeof e.text.text, "%s", s);
    return e;
}

// x and y are the position; dx and dy are the relative move that a burst adds up.
SDL_Event motion(int x, int y, int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

// clicks defaults to 1; the translation reports it only for presses, as the cases show.
SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint8 clicks = 1)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

SDL_Event wheel(int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = dx;
    e.wheel.y = dy;
    return e;
}

SDL_Event window(Uint8 sub, int data1 = 0, int data2 = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = sub;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

SDL_Event plain(Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}

class events_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window comes first, then a Lua state with the standard libraries for system.poll.
        open_test_window();
        L = luaL_newstate();
        luaL_openlibs(L);
        platform_start_input();
        // Clears whatever opening the window queued, so the first case starts from nothing.
        drain();
    }

    void TearDown() override { lua_close(L); }

    // Empties SDL's queue, including what the window system still sends.
    void drain()
    {
        // Pumping first moves pending window-system events into the queue so the flush catches
        // them; the poll loop then takes anything that still arrives.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        while (!poll().empty()) {
        }
    }

    // One system.poll call (the platform's event record made into Lua
    // values); numbers come back formatted with %g.
    host_event poll()
    {
        // system_open leaves the module table on the stack. poll is fetched and the table removed,
        // so after the call every value on the stack from index 1 is a result. This relies on an
        // empty stack, which the settop at the end keeps.
        system_open(L);
        lua_getfield(L, -1, "poll");
        lua_remove(L, -2);
        lua_call(L, 0, LUA_MULTRET);
        host_event values;
        for (int i = 1; i <= lua_gettop(L); i++) {
            if (lua_type(L, i) == LUA_TNUMBER) {
                char number[32];
                // %g prints 50 for 50 and 0.5 for 0.5, so whole numbers compare as plain digits.
                snprintf(number, sizeof number, "%g", lua_tonumber(L, i));
                values.push_back(number);
            } else {
                size_t n = 0;
                const char* s = lua_tolstring(L, i, &n);
                // lua_tolstring gives null for nil, booleans and tables; these are shown as their
                // type name in angle brackets, such as <nil>.
                values.push_back(s ? std::string(s, n) : "<" + std::string(luaL_typename(L, i)) + ">");
            }
        }
        lua_settop(L, 0);
        return values;
    }

    static void push(const SDL_Event& e)
    {
        // SDL_PushEvent takes a non-const pointer, hence the copy; a failing ASSERT here ends only
        // this helper, not the test.
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }

    lua_State* L = nullptr;
};

std::string describe(const host_event& values)
{
    // Joins values as {keydown, a}; the size check skips the separator before the first value, and
    // string comparison gives readable failures.
    std::string s = "{";
    for (const std::string& v : values)
        s += (s.size() > 1 ? ", " : "") + v;
    return s + "}";
}

TEST_F(events_test, TranslatesQueuedEvents)
{
    struct poll_case {
        const char* what;
        std::vector<SDL_Event> queued;
        std::vector<host_event> polls; // followed by a poll that gives nothing
    };
    // Worked values: the burst reports the last position 50, 60 and sums 1+2+3 = 6 and 0+1-1 = 0.
    // Motion split by a key merges into one event before it, with 1+4 = 5 and 1+5 = 6. The wheel
    // sums 1+1 = 2 and drops the horizontal parts. Buttons beyond middle become btnN. Text after a
    // key held with Ctrl, left Alt or Super is dropped, while right Alt alone lets @ through. A
    // focus gain drops the queued key events but not the text.
    const poll_case cases[] = {
        {"key names are the lowered scancode names",
         {key(SDL_KEYDOWN, SDL_SCANCODE_A), key(SDL_KEYUP, SDL_SCANCODE_A),
          key(SDL_KEYDOWN, SDL_SCANCODE_RETURN), key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT),
          key(SDL_KEYUP, SDL_SCANCODE_F1), key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER)},
         {{"keydown", "a"}, {"keyup", "a"}, {"keydown", "return"}, {"keydown", "left shift"},
          {"keyup", "f1"}, {"keydown", "keypad enter"}}},
        {"long and unknown key names, repeats",
         {key(SDL_KEYDOWN, SDL_SCANCODE_KP_MEMSUBTRACT), key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN),
          key(SDL_KEYDOWN, SDL_SCANCODE_Z, 1), key(SDL_KEYDOWN, SDL_SCANCODE_Z, 1)},
         {{"keydown", "keypad memsubtract"}, {"keydown", ""}, {"keydown", "z"}, {"keydown", "z"}}},
        {"text input", {text("h\xC3\xA9!")}, {{"text", "h\xC3\xA9!"}}},
        {"a motion burst is one event",
         {motion(10, 10, 1, 0), motion(20, 30, 2, 1), motion(50, 60, 3, -1)},
         {{"mousemotion", "50", "60", "6", "0"}}},
        {"motion behind other events is merged too",
         {motion(1, 2, 1, 1), key(SDL_KEYDOWN, SDL_SCANCODE_A), motion(7, 8, 4, 5)},
         {{"mousemotion", "7", "8", "5", "6"}, {"keydown", "a"}}},
        {"a wheel burst sums its vertical amounts",
         {wheel(3, 1), wheel(-2, 1)},
         {{"mousewheel", "2"}}},
        {"button names and click counts",
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6, 1),
          button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6, 2),
          button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2, 1),
          button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2),
          button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 3, 4, 1),
          button(SDL_MOUSEBUTTONDOWN, 4, 7, 8, 1), button(SDL_MOUSEBUTTONUP, 12, 7, 8)},
         {{"mousedown", "right", "5", "6", "1"},
          {"mouseup", "right", "5", "6"},
          {"mousedown", "right", "5", "6", "2"},
          {"mouseup", "right", "5", "6"},
          {"mousedown", "left", "1", "2", "1"},
          {"mouseup", "left", "1", "2"},
          {"mousedown", "middle", "3", "4", "1"},
          {"mousedown", "btn4", "7", "8", "1"},
          {"mouseup", "btn12", "7", "8"}}},
        {"application and window events; others are skipped",
         {plain(SDL_QUIT), plain(SDL_USEREVENT), plain(SDL_APP_DIDENTERBACKGROUND),
          window(SDL_WINDOWEVENT_MOVED, 3, 4), plain(SDL_APP_DIDENTERFOREGROUND),
          window(SDL_WINDOWEVENT_EXPOSED), window(SDL_WINDOWEVENT_SIZE_CHANGED, 9, 9),
          window(SDL_WINDOWEVENT_RESTORED), plain(SDL_KEYMAPCHANGED)},
         {{"quit"}, {"save"}, {"exposed"}, {"exposed"}, {"exposed"}}},
        {"text of keys pressed with Ctrl, left Alt or Super is dropped; AltGr types",
         {key(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, 0, KMOD_LCTRL | KMOD_LSHIFT), text("+"),
          key(SDL_KEYDOWN, SDL_SCANCODE_X, 0, KMOD_LALT), text("x"),
          key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_RGUI), text("a"),
          key(SDL_KEYDOWN, SDL_SCANCODE_Q, 0, KMOD_RALT), text("@"),
          key(SDL_KEYUP, SDL_SCANCODE_RALT, 0, KMOD_RCTRL), text("b"),
          key(SDL_KEYUP, SDL_SCANCODE_RCTRL), text("c")},
         {{"keydown", "="}, {"keydown", "x"}, {"keydown", "a"}, {"keydown", "q"},
          {"text", "@"}, {"keyup", "right alt"}, {"keyup", "right ctrl"}, {"text", "c"}}},
        {"gaining focus discards the queued keys",
         {window(SDL_WINDOWEVENT_FOCUS_GAINED), key(SDL_KEYDOWN, SDL_SCANCODE_A), text("a"),
          key(SDL_KEYUP, SDL_SCANCODE_A)},
         {{"text", "a"}}},
    };
    for (const poll_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty queue, so leftovers of the previous case are not counted.
        drain();
        for (const SDL_Event& e : c.queued)
            push(e);
        for (const host_event& want : c.polls)
            EXPECT_EQ(describe(poll()), describe(want));
        // The final empty poll shows the case produced no extra events.
        EXPECT_EQ(describe(poll()), "{}");
    }
}

// What the renderer shows at the origin, as an RGBA word.
uint32_t shown_pixel()
{
    // Reads one pixel from the window's renderer into a packed 32-bit word.
    uint32_t pixel = 0;
    SDL_Rect one = {0, 0, 1, 1};
    SDL_RenderReadPixels(SDL_GetRenderer(platform_sdl_window()), &one, SDL_PIXELFORMAT_ABGR8888,
                         &pixel, 4);
    return pixel;
}

void fill(uint8_t* buffer, int w, int h, uint32_t word)
{
    // Writes w * h words back to back, one per pixel.
    auto* p = reinterpret_cast<uint32_t*>(buffer);
    for (int i = 0; i < w * h; i++)
        p[i] = word;
}

TEST_F(events_test, ResizeDropsTheWindowBuffer)
{
    // In ABGR8888 the top byte is alpha and the low byte is red, so 0xFF0000FF is opaque red,
    // 0xFFFF0000 blue and 0xFF00FF00 green.
    constexpr uint32_t red = 0xFF0000FF, blue = 0xFFFF0000, green = 0xFF00FF00;
    int w = 0, h = 0;
    uint8_t* buffer = platform_window_buffer(&w, &h);
    ASSERT_NE(buffer, nullptr);
    fill(buffer, w, h, red);
    platform_flip(0, 0, -1, -1);
    ASSERT_EQ(shown_pixel(), red);

    // Taken before the resize to compare against the value after it.
    const uint64_t generation = platform_buffer_generation();
    // Blue goes into the old buffer, which the resize then drops; the next flip shows it was never
    // presented.
    fill(buffer, w, h, blue);
    push(window(SDL_WINDOWEVENT_RESIZED, 800, 600));
    EXPECT_EQ(poll(), (host_event{"resized", "800", "600"}));
    EXPECT_NE(platform_buffer_generation(), generation) << "window canvases made before are stale";

    platform_flip(0, 0, -1, -1);
    EXPECT_EQ(shown_pixel(), red) << "a flip before the buffer is remade shows nothing new";

    // Asking for the buffer again makes a new one, and a flip of that buffer is shown.
    buffer = platform_window_buffer(&w, &h);
    ASSERT_NE(buffer, nullptr);
    fill(buffer, w, h, green);
    platform_flip(0, 0, -1, -1);
    EXPECT_EQ(shown_pixel(), green);
}

TEST_F(events_test, WaitProbesWithoutTakingEvents)
{
    EXPECT_EQ(platform_wait(0), 0) << "empty queue";
    // Waiting 0.03 seconds with nothing queued times out and returns 0.
    EXPECT_EQ(platform_wait(0.03f), 0) << "timeout";

    push(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    const double start = platform_time();
    // The limit is 5 seconds, but the queued key makes it return 1 at once; the 2.5-second bound
    // leaves room for a slow machine.
    EXPECT_EQ(platform_wait(5.0f), 1);
    EXPECT_LT(platform_time() - start, 2.5) << "queued input returns at once";
    EXPECT_EQ(platform_wait(0), 1) << "waiting took nothing";
    EXPECT_EQ(poll(), (host_event{"keydown", "space"}));
}

TEST_F(events_test, NegativeWaitReturnsWhenAnEventArrives)
{
    // A timer thread queues the event while the main thread waits.
    const SDL_TimerID timer = SDL_AddTimer(
        50,
        [](Uint32, void*) -> Uint32 {
            // This runs on SDL's timer thread; SDL allows pushing an event from another thread.
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            // Returning 0 cancels the timer, so it fires once.
            return 0;
        },
        nullptr);
    // 0 means SDL could not add the timer.
    ASSERT_NE(timer, 0) << SDL_GetError();
    // A negative limit waits until the quit arrives, about 50 ms later.
    EXPECT_EQ(platform_wait(-1.0f), 1);
    EXPECT_EQ(poll(), (host_event{"quit"}));
}

TEST_F(events_test, SleepAndTime)
{
    // Durations that are not positive return at once instead of becoming a
    // huge unsigned delay (the test would time out).
    platform_sleep(-1.0f);
    // A value just below zero and NaN take the same early return as -1.
    platform_sleep(-0.0001f);
    platform_sleep(NAN);
    EXPECT_EQ(platform_wait(NAN), 0) << "NaN probes once";

    const double start = platform_time();
    platform_sleep(0.02f);
    const double slept = platform_time() - start;
    // The 0.019 bound allows a little rounding on a 0.02-second sleep.
    EXPECT_GE(slept, 0.019);
}

} // namespace
