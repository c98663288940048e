// SIGINT and SIGTERM end the player cleanly, also while a game is busy:
// the first one is noted (the poll reports "quit" from then on, waits end
// at once) and handed to the engine, which stops the game code running at
// that moment; a second one ends the process at once, as it would by
// default. SDL's own handlers only queue a quit event, which a busy
// player never reads, so SDL is told to install none.
#include "platform/platform.h"

#include <SDL.h>

#include <csignal>

namespace {

volatile sig_atomic_t quit_signal = 0;
void (*on_quit)() = nullptr;

void handle_quit_signal(int signal)
{
    if (quit_signal) {
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    quit_signal = signal;
    if (on_quit)
        on_quit();
}

} // namespace

void platform_watch_quit_signals(void (*callback)())
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    on_quit = callback;
    struct sigaction action = {};
    action.sa_handler = handle_quit_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read the game is blocked in returns, so the game's
    // code runs on to where the engine can stop it.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int platform_quit_requested()
{
    return quit_signal != 0;
}
