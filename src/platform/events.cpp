// Input events translated into plain event records (system.poll turns
// them into Lua values), and time and waiting.
#include "platform/platform.h"
#include "common/saturate.h"

#include <SDL.h>

#include <string>

namespace {

// The modifier keys held, as the latest key event reported them. Read in
// queue order rather than from SDL's current state: the text of a key
// follows the key's own event, and the modifier may be up again by the
// time the text is polled.
Uint16 key_modifiers = KMOD_NONE;

// Ctrl, Alt or Super held makes a key a command, yet X11 still sends its
// text (Ctrl+plus gives "+"). The right Alt key is AltGr on many layouts,
// where it types characters ('@' on a German keyboard): it does not count.
bool is_command_chord(Uint16 modifiers)
{
    return (modifiers & (KMOD_CTRL | KMOD_LALT | KMOD_GUI)) != 0;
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

// Each read_* fills the event and returns true, or false to skip it.

bool read_window_event(const SDL_WindowEvent& e, platform_event* out)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        out->type = "exposed";
        return true;
    case SDL_WINDOWEVENT_RESIZED:
        out->type = "resized";
        out->add(e.data1);
        out->add(e.data2);
        platform_drop_window_buffer();
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Keys pressed while another window had focus are not ours.
        SDL_FlushEvent(SDL_KEYDOWN);
        SDL_FlushEvent(SDL_KEYUP);
        key_modifiers = SDL_GetModState();
        return false;
    default:
        return false;
    }
}

bool read_key(const char* type, const SDL_KeyboardEvent& e, platform_event* out)
{
    key_modifiers = e.keysym.mod;
    out->type = type;
    out->text = key_name(e.keysym.scancode);
    out->has_text = true;
    return true;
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

bool read_motion(const SDL_MouseMotionEvent& e, platform_event* out)
{
    int x = e.x, y = e.y;
    double dx = e.xrel, dy = e.yrel;
    take_queued(SDL_MOUSEMOTION, [&](const SDL_Event& next) {
        x = next.motion.x;
        y = next.motion.y;
        dx += next.motion.xrel;
        dy += next.motion.yrel;
    });
    out->type = "mousemotion";
    out->add(x);
    out->add(y);
    out->add(dx);
    out->add(dy);
    return true;
}

bool read_wheel(const SDL_MouseWheelEvent& e, platform_event* out)
{
    double dy = e.y;
    take_queued(SDL_MOUSEWHEEL, [&](const SDL_Event& next) { dy += next.wheel.y; });
    out->type = "mousewheel";
    out->add(dy);
    return true;
}

bool read_button(const char* type, const SDL_MouseButtonEvent& e, platform_event* out)
{
    out->type = type;
    out->text = button_name(e.button);
    out->has_text = true;
    out->add(e.x);
    out->add(e.y);
    return true;
}

bool read_button_down(const SDL_MouseButtonEvent& e, platform_event* out)
{
    // Capture keeps a drag started in the window reporting outside it.
    if (e.button == SDL_BUTTON_LEFT)
        SDL_CaptureMouse(SDL_TRUE);
    read_button("mousedown", e, out);
    out->add(e.clicks);
    return true;
}

bool read_button_up(const SDL_MouseButtonEvent& e, platform_event* out)
{
    if (e.button == SDL_BUTTON_LEFT)
        SDL_CaptureMouse(SDL_FALSE);
    return read_button("mouseup", e, out);
}

bool read_event(const SDL_Event& e, platform_event* out)
{
    switch (e.type) {
    case SDL_QUIT:
        out->type = "quit";
        return true;
    case SDL_APP_DIDENTERBACKGROUND:
        out->type = "save";
        return true;
    case SDL_APP_DIDENTERFOREGROUND:
        platform_set_repaint();
        out->type = "exposed";
        return true;
    case SDL_WINDOWEVENT:
        return read_window_event(e.window, out);
    case SDL_KEYDOWN:
        return read_key("keydown", e.key, out);
    case SDL_KEYUP:
        return read_key("keyup", e.key, out);
    case SDL_TEXTINPUT:
        if (is_command_chord(key_modifiers))
            return false;
        out->type = "text";
        out->text = e.text.text;
        out->has_text = true;
        return true;
    case SDL_MOUSEMOTION:
        return read_motion(e.motion, out);
    case SDL_MOUSEBUTTONDOWN:
        return read_button_down(e.button, out);
    case SDL_MOUSEBUTTONUP:
        return read_button_up(e.button, out);
    case SDL_MOUSEWHEEL:
        return read_wheel(e.wheel, out);
    default:
        return false;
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
    if (platform_quit_requested())
        return 1;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace

int platform_poll(platform_event* out)
{
    platform_reap_children();
    // A quit signal: "quit" at every poll from then on.
    if (platform_quit_requested()) {
        *out = platform_event{};
        out->type = "quit";
        return 1;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        *out = platform_event{};
        if (read_event(e, out))
            return 1;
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
