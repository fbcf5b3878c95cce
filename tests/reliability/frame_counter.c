/* Preloaded into the demo by the bad-data matrix (LD_PRELOAD): counts the
 * frames of the show into the file that FRAME_COUNT_FILE names, as 8 bytes at
 * its start, so that the test can wait until the show runs instead of a fixed
 * time. A frame is a buffer swap after the program asked for window events:
 * the main loop does both in every pass, while the start-up's progress swaps
 * (one per texture loaded) come with no event polling between them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef union SDL_Event SDL_Event;

static int countFile = -1;
static uint64_t frames;
static int polled;

/* Programs the demo starts (a sanitizer's symbolizer among them) get none of this. */
__attribute__((constructor)) static void openCountFile(void)
{
    const char* path = getenv("FRAME_COUNT_FILE");
    if (path) countFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    unsetenv("LD_PRELOAD");
    unsetenv("FRAME_COUNT_FILE");
}

int SDL_PollEvent(SDL_Event* event)
{
    static int (*real)(SDL_Event*);
    if (!real) real = (int (*)(SDL_Event*))dlsym(RTLD_NEXT, "SDL_PollEvent");
    polled = 1;
    return real(event);
}

void SDL_GL_SwapWindow(SDL_Window* window)
{
    static void (*real)(SDL_Window*);
    if (!real) real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    if (!polled) return;
    polled = 0;
    ++frames;
    if (countFile >= 0 && pwrite(countFile, &frames, sizeof frames, 0) != (ssize_t)sizeof frames) {
        close(countFile);
        countFile = -1;
    }
}
