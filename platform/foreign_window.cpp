#include "platform/foreign_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cerrno>
#include <cstdlib>

namespace {
// The host owns its window and may destroy or change it at any moment
// (xscreensaver's preview destroys it on every key press, just before it sends
// SIGTERM). Errors the X server reports about that window, or about the
// pictures put into it, then only mean the host took it away: they are not
// fatal, and an error naming the window marks it lost. Every other error goes
// to the handler that was there before (Xlib's, which ends the program). The
// guard is set before SDL's video starts, so SDL's own handler passes such
// errors on to it, and stays until the process ends: SDL reinstates it when
// its video stops, before it closes the X connection.
struct HostWindowGuard {
    Window window = 0;
    XErrorHandler previous = nullptr;
    Display* display = nullptr;   // known once the context exists
    int shmRequest = -1;          // the MIT-SHM extension's request code (pictures put into the window)
    bool lost = false;
};
HostWindowGuard hostGuard;

int noteHostWindowError(Display* display, XErrorEvent* error)
{
    if (hostGuard.window != 0 && error->resourceid == hostGuard.window) {
        hostGuard.lost = true;
        return 0;
    }
    if (hostGuard.window != 0 && (error->request_code == hostGuard.shmRequest || error->request_code == X_PutImage))
        return 0;
    return hostGuard.previous ? hostGuard.previous(display, error) : 0;
}

// The X connection and window behind an SDL window; false when it is not an X11 window.
bool x11Window(const GlWindow& window, Display*& display, Window& xWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window.window || !SDL_GetWindowWMInfo(window.window, &info)) return false;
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

namespace {
// SDL's own X connection, which SDL shows only through a window of its own: a
// hidden one is made for the purpose and destroyed again. Null when SDL's
// video does not run on X11.
Display* sdlDisplay()
{
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return nullptr;
    Display* display = nullptr;
    Window unused = 0;
    GlWindow probeWindow;
    probeWindow.window = probe;
    if (!x11Window(probeWindow, display, unused)) display = nullptr;
    SDL_DestroyWindow(probe);
    return display;
}

// The window, its GL context made current, while nothing else can change the
// host's window. SDL reads the window's attributes without looking whether the
// server answered (a window gone by then means reading garbage and a crash),
// so the window is checked, and all of SDL's asking done, on SDL's own
// connection with the server held for it alone (the check's round trip also
// makes sure the server holds before SDL begins).
GlWindowStep makeContextOn(Display* display, unsigned long xWindow, GlWindow& result)
{
    if (display) {
        XWindowAttributes attributes;   // an error about the window marks it lost
        if (!XGetWindowAttributes(display, xWindow, &attributes) || hostGuard.lost) {
            hostGuard.lost = true;
            return GlWindowStep::CreateWindow;
        }
    }
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(xWindow)));
    if (!window) return GlWindowStep::CreateWindow;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        return GlWindowStep::CreateContext;
    }
    result.window = window;
    result.context = context;
    if (SDL_GL_MakeCurrent(window, context) != 0) return GlWindowStep::MakeCurrent;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &result.depthBits);
    return GlWindowStep::Done;
}
}

GlWindowStep createGlWindowFrom(unsigned long xWindow, GlWindow& result)
{
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (SDL_GL_LoadLibrary(nullptr) != 0) return GlWindowStep::CreateContext;   // loaded before the server is held
    Display* display = sdlDisplay();
    if (display) XGrabServer(display);
    const GlWindowStep step = makeContextOn(display, xWindow, result);
    if (display) {
        XUngrabServer(display);
        XFlush(display);
    }
    SDL_GL_UnloadLibrary();   // the window's own reference keeps it loaded
    if (step != GlWindowStep::Done) return step;
    Window drawn = 0;
    int event = 0, error = 0;
    if (hostGuard.window != 0 && x11Window(result, hostGuard.display, drawn) &&
        !XQueryExtension(hostGuard.display, "MIT-SHM", &hostGuard.shmRequest, &event, &error))
        hostGuard.shmRequest = -1;
    return step;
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

void guardHostWindow(unsigned long xWindow)
{
    if (hostGuard.window == 0) hostGuard.previous = XSetErrorHandler(noteHostWindowError);
    hostGuard.window = xWindow;
}

bool hostWindowLost()
{
    if (hostGuard.lost || !hostGuard.display) return hostGuard.lost;
    XWindowAttributes attributes;   // an error about the window sets `lost`
    return !XGetWindowAttributes(hostGuard.display, hostGuard.window, &attributes) || hostGuard.lost;
}

void releaseHostWindow()
{
    if (!hostGuard.display) return;
    XSync(hostGuard.display, False);   // errors still on their way arrive now, while the connection is open
    hostGuard.display = nullptr;
}
