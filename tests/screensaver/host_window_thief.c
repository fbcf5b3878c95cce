/* Preloaded into the screensaver by a test (LD_PRELOAD): the moment the hack
 * hands its host's window to SDL, another X client destroys that window, and
 * the server gets a fifth of a second to act on it before SDL goes on. This is
 * the latest the host can take its window away, after every check the hack
 * made of it. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;

/* Opened at load: while the screensaver holds the server, a new client could not connect. */
static Display* thief;

/* Programs the hack starts (a sanitizer's symbolizer among them) get none of this. */
__attribute__((constructor)) static void connectThief(void)
{
    unsetenv("LD_PRELOAD");
    thief = XOpenDisplay(NULL);
}

SDL_Window* SDL_CreateWindowFrom(const void* data)
{
    SDL_Window* (*real)(const void*) = (SDL_Window * (*)(const void*)) dlsym(RTLD_NEXT, "SDL_CreateWindowFrom");
    if (thief) {
        XDestroyWindow(thief, (Window)(uintptr_t)data);
        XFlush(thief);   /* no XSync: the server may be serving the screensaver alone */
        usleep(200000);
    }
    return real(data);
}
