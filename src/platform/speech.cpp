// Speech through the external spd-say program. At most one child speaks
// at a time: a new text stops the speaking child and waits until it has
// ended (the poll collects it), then starts with "-C", which also cancels
// what the speech server still had to say. Texts that arrive meanwhile
// replace the waiting one, so a burst of requests costs two processes, not
// one per request.
#include "platform/platform.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t speaker = 0; // the speaking child, 0 when there is none
bool stopping = false; // it was sent SIGTERM
bool waiting = false;
std::string waiting_text;

// True while the speaking child runs or has ended but was not collected
// yet; false once it was collected here or by anyone else (a pid that was
// collected may belong to another process by now, so it is never
// signalled then).
bool speaker_present()
{
    if (speaker == 0)
        return false;
    if (waitpid(speaker, nullptr, WNOHANG) == 0)
        return true;
    speaker = 0;
    stopping = false;
    return false;
}

void start_speaking(const char* text)
{
    // The player's quit signals are held across the fork: a SIGTERM meant
    // for the new child before it runs spd-say must end it, not run the
    // player's handler in it.
    sigset_t quit_signals, old;
    sigemptyset(&quit_signals);
    sigaddset(&quit_signals, SIGTERM);
    sigaddset(&quit_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &quit_signals, &old);
    const pid_t pid = fork();
    if (pid != 0) {
        // The parent returns at once, also when fork failed.
        speaker = pid > 0 ? pid : 0;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // No shell: the text is one argument after "--", so a text that starts
    // with a hyphen is spoken, never read as an option. The empty text
    // only cancels what is being spoken.
    if (*text)
        execlp("spd-say", "spd-say", "-C", "--wait", "--", text, (char*)nullptr);
    else
        execlp("spd-say", "spd-say", "-C", (char*)nullptr);
    // Not started: leave quietly. _exit runs no exit handler of the parent
    // and does not write the parent's buffered output a second time.
    _exit(0);
}

} // namespace

void platform_speak(const char* text)
{
    if (!speaker_present()) {
        start_speaking(text);
        return;
    }
    waiting = true;
    waiting_text = text;
    if (!stopping) {
        kill(speaker, SIGTERM);
        stopping = true;
    }
}

void platform_reap_children()
{
    pid_t pid;
    while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
        if (pid == speaker) {
            speaker = 0;
            stopping = false;
        }
    }
    if (waiting && !speaker_present()) {
        waiting = false;
        start_speaking(waiting_text.c_str());
        waiting_text.clear();
    }
}

int platform_is_speaking()
{
    return 0;
}
