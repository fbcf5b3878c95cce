#include "platform/swap_interval.h"

#include <SDL.h>

void turnSwapIntervalOff()
{
    (void)SDL_GL_SetSwapInterval(0);   // a refusal is harmless: swaps then wait for the retrace
}
