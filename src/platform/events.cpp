// Input events, time and waiting. (Placeholder until the event translator lands.)
#include "platform/platform.h"

#include <SDL.h>

int platform_poll(lua_State*)
{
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

void platform_sleep(float seconds)
{
    if (seconds > 0)
        SDL_Delay((Uint32)(seconds * 1000.0f));
}

int platform_wait(float seconds)
{
    if (seconds > 0)
        SDL_Delay((Uint32)(seconds * 1000.0f));
    return 0;
}
