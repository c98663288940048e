// Speech through spd-say. (Placeholder until speech lands.)
#include "platform/platform.h"

void platform_speak(const char*) {}

int platform_is_speaking()
{
    return 0;
}
