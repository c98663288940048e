// Speech through the external spd-say program: one child process per
// text, reaped by the next poll.
#include "platform/platform.h"

#include <unistd.h>

void platform_speak(const char* text)
{
    // The parent returns at once, also when fork failed.
    if (fork() != 0)
        return;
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

int platform_is_speaking()
{
    return 0;
}
