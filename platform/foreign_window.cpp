#include "platform/foreign_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdlib>

namespace {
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
