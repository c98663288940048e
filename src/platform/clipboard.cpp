// The system clipboard, as UTF-8 text.
#include "platform/platform.h"

#include <SDL.h>

int platform_set_clipboard(const char* text)
{
    return SDL_SetClipboardText(text) == 0 ? 0 : -1;
}

// SDL answers "" both for an empty clipboard and for a failed read.
std::string platform_clipboard()
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::string();
    std::string copy = text;
    SDL_free(text);
    return copy;
}
