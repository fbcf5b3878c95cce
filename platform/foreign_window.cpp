#include "platform/foreign_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {
volatile std::sig_atomic_t terminationSignalled = 0;

// The host owns its window and may destroy it at any moment (xscreensaver's
// preview does so on every key press, just before it sends SIGTERM). Errors
// the X server reports about that window then only mean it is gone; every
// other error goes to the handler that was there before (SDL's, which ends
// the program as Xlib's default does).
struct HostWindowGuard {
    Display* display = nullptr;
    Window window = 0;
    XErrorHandler previous = nullptr;
    bool lost = false;
};
HostWindowGuard hostGuard;

int noteHostWindowError(Display* display, XErrorEvent* error)
{
    if (hostGuard.window != 0 && error->resourceid == hostGuard.window) {
        hostGuard.lost = true;
        return 0;
    }
    return hostGuard.previous ? hostGuard.previous(display, error) : 0;
}

extern "C" void noteTermination(int) { terminationSignalled = 1; }

// The X connection and window behind an SDL window; false when it is not an X11 window.
bool x11Window(const GlWindow& window, Display*& display, Window& xWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window.window || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.window), &info)) return false;
    if (info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return true;
}
}

unsigned long rootWindowId()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const unsigned long root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

bool parseWindowId(const char* text, unsigned long& id)
{
    if (!text || !*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);   // decimal, 0x hex (and 0-prefixed octal)
    if (errno != 0 || *end != '\0' || value == 0 || value > 0x1FFFFFFFul) return false;   // X ids use 29 bits
    id = value;
    return true;
}

GlWindowStep createGlWindowFrom(unsigned long xWindow, GlWindow& result)
{
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(xWindow)));
    if (!window) return GlWindowStep::CreateWindow;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        return GlWindowStep::CreateContext;
    }
    result.window = window;
    result.context = context;
    Display* display = nullptr;
    Window drawn = 0;
    if (x11Window(result, display, drawn)) {   // after the context: SDL sets its own handler while making it
        hostGuard = HostWindowGuard{display, drawn, XSetErrorHandler(noteHostWindowError), false};
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) return GlWindowStep::MakeCurrent;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &result.depthBits);
    return GlWindowStep::Done;
}

bool foreignWindowSize(const GlWindow& window, int& width, int& height)
{
    Display* display = nullptr;
    Window xWindow = 0;
    if (!x11Window(window, display, xWindow)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xWindow, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool hostWindowLost()
{
    if (hostGuard.lost || !hostGuard.display) return hostGuard.lost;
    XWindowAttributes attributes;   // an error on the window sets `lost`
    return !XGetWindowAttributes(hostGuard.display, hostGuard.window, &attributes) || hostGuard.lost;
}

void releaseHostWindow()
{
    if (!hostGuard.display) return;
    XSync(hostGuard.display, False);   // errors still on their way arrive while the guard stands
    XSetErrorHandler(hostGuard.previous);
    hostGuard = HostWindowGuard{};
}

void watchTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool terminationRequested() { return terminationSignalled != 0; }
