#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/desktop_mode.h"
#include "platform/platform.h"
#include "platform/platform_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Depth buffers to try, nearest to the request first (Mesa offers 32 only without stencil).
int nextDepthBelow(int bits) { return bits > 24 ? 24 : bits > 16 ? 16 : 0; }

// Works because both sides number these keys consecutively: SDLK_c is two after SDLK_a and gives
// 'A' + 2 = 0x43. A result of 0 means outside the range, so the caller tries the next one.
int virtualKeyFromRange(SDL_Keycode key, SDL_Keycode first, SDL_Keycode last, int firstCode)
{
    return key >= first && key <= last ? firstCode + static_cast<int>(key - first) : 0;
}

// Windows virtual-key code of an SDL key, or 0 for keys the show has no code for.
int virtualKeyCode(SDL_Keycode key)
{
    if (int code = virtualKeyFromRange(key, SDLK_a, SDLK_z, 'A')) return code;
    if (int code = virtualKeyFromRange(key, SDLK_0, SDLK_9, '0')) return code;
    if (int code = virtualKeyFromRange(key, SDLK_F1, SDLK_F12, 0x70)) return code;
    // SDL numbers the keypad 1 to 9 and then 0, while Windows starts with 0, so keypad 0 needs its
    // own case below.
    if (int code = virtualKeyFromRange(key, SDLK_KP_1, SDLK_KP_9, 0x61)) return code;
    switch (key) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    // From here on come the Windows OEM codes, matched to the characters they carry on a US
    // layout.
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

// Alt-held keys, Alt itself and F10 are system keys: they never reach the key table.
bool isSystemKey(const SDL_KeyboardEvent& key)
{
    return (key.keysym.mod & KMOD_ALT) != 0 || key.keysym.sym == SDLK_LALT ||
           key.keysym.sym == SDLK_RALT || key.keysym.sym == SDLK_F10;
}

bool mapKey(const SDL_KeyboardEvent& key, WindowMessage& message)
{
    const bool down = key.type == SDL_KEYDOWN;
    if (down && key.keysym.sym == SDLK_F4 && (key.keysym.mod & KMOD_ALT) != 0) {
        message.kind = MessageKind::Close;   // Alt+F4 closes the window
        return true;
    }
    if (isSystemKey(key)) return false;
    message.key = virtualKeyCode(key.keysym.sym);
    if (message.key == 0) return false;
    message.kind = down ? MessageKind::KeyDown : MessageKind::KeyUp;
    message.repeat = down && key.repeat != 0;
    return true;
}

bool mapButton(const SDL_MouseButtonEvent& button, WindowMessage& message)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    switch (button.button) {
    case SDL_BUTTON_LEFT: message.kind = down ? MessageKind::LeftDown : MessageKind::LeftUp; return true;
    case SDL_BUTTON_RIGHT: message.kind = down ? MessageKind::RightDown : MessageKind::RightUp; return true;
    case SDL_BUTTON_MIDDLE:
        // Only the press of the middle button has a message.
        if (!down) return false;
        message.kind = MessageKind::MiddleDown;
        return true;
    default: return false;
    }
}

constexpr int kWheelDeltaPerNotch = 120;

// Uses Windows' scale of 120 per notch, with fractions from smooth scrolling kept: a quarter notch
// gives 30. Anything under 1/240 of a notch rounds to 0 and is dropped, as is purely horizontal
// scrolling. A flipped wheel is turned back, so the sign means the same on either setting.
bool mapWheel(const SDL_MouseWheelEvent& wheel, WindowMessage& message)
{
    const float notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.preciseY : wheel.preciseY;
    message.wheelDelta = static_cast<int>(std::lround(notches * kWheelDeltaPerNotch));
    if (message.wheelDelta == 0) return false;
    message.kind = MessageKind::Wheel;
    return true;
}

bool mapWindowEvent(const SDL_WindowEvent& event, WindowMessage& message)
{
    // Null when the window is already gone while its events are still queued; the cases below then
    // rely on the event alone.
    SDL_Window* window = SDL_GetWindowFromID(event.windowID);
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        message.kind = MessageKind::Close;
        return true;
    case SDL_WINDOWEVENT_ENTER:
        message.kind = MessageKind::PointerEnter;
        return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        message.kind = MessageKind::Size;
        message.width = event.data1;
        message.height = event.data2;
        // The event counts in window units, which can be fewer than the pixels on a high-DPI
        // display; the drawable size replaces them where the window is known.
        if (window) SDL_GL_GetDrawableSize(window, &message.width, &message.height);
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        message.kind = MessageKind::Activate;
        // Being shown or gaining focus does not itself tell whether the window is minimised, so
        // its flags are asked as well.
        message.minimised = event.event == SDL_WINDOWEVENT_MINIMIZED ||
                            (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0);
        return true;
    default:
        return false;
    }
}

bool mapEvent(const SDL_Event& event, WindowMessage& message)
{
    switch (event.type) {
    case SDL_QUIT: message.kind = MessageKind::Close; return true;   // Ctrl+C, session end
    case SDL_KEYDOWN: case SDL_KEYUP: return mapKey(event.key, message);
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return mapButton(event.button, message);
    case SDL_MOUSEWHEEL: return mapWheel(event.wheel, message);
    case SDL_WINDOWEVENT: return mapWindowEvent(event.window, message);
    default: return false;
    }
}

// Has to run before SDL_CreateWindow, which picks the window's pixel format from these attributes.
// The reset drops whatever an earlier attempt left, and the compatibility profile keeps the
// fixed-function OpenGL calls available.
void requestPixelFormat(int depthBits)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}
}

namespace {
// SDL falls back to these when no X11 or Wayland display answers; they draw
// where nobody sees it, so they are taken only when asked for (SDL_VIDEODRIVER
// in the environment, or the offline modes' hint).
bool drawsNowhere(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                                 std::strcmp(driver, "evdev") == 0);
}
}

namespace {
// The screen number a DISPLAY value names (":1.2" -> 2); 0 when it names none.
int displayScreenNumber(const char* display)
{
    if (display == nullptr) return 0;
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon != nullptr ? std::strchr(colon, '.') : nullptr;
    return dot != nullptr ? std::atoi(dot + 1) : 0;
}

// SDL's XRandR code lists every screen of the server, all at (0, 0), so a
// window always lands on screen 0 whatever screen DISPLAY names; without it
// SDL sees only the named screen (a setting of the user's own comes first).
void keepToTheNamedScreen()
{
    if (displayScreenNumber(std::getenv("DISPLAY")) > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

char windowFailure[512] = "";
}

bool startVideo()
{
    keepToTheNamedScreen();
    // A fullscreen show stays up when another window takes the focus (a
    // notification, a dialog); SDL's default would minimise it.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (drawsNowhere(SDL_GetCurrentVideoDriver()) && (requested == nullptr || *requested == '\0')) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: no display to open a window on (DISPLAY is %s%s%s)\n", programName().c_str(),
                     display ? "\"" : "", display ? display : "not set", display ? "\"" : "");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_DisableScreenSaver();   // neither the screen saver nor monitor power-down interrupts the show
    return true;
}

// The desktop is restored first, while the window and the video part still exist. The shared
// pointer is then cleared, because ending the video part destroys SDL's remaining windows.
void stopVideo()
{
    restoreDesktop();
    platformState.glWindow = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Wants an exact size on the first display; the third argument is ignored. SDL's negative count on
// an error skips the loop and gives false.
bool fullscreenModeAvailable(int width, int height, int)
{
    const int display = 0;
    for (int i = 0; i < SDL_GetNumDisplayModes(display); ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w == width && mode.h == height) return true;
    }
    return false;
}

GlWindowStep createGlWindow(const char* title, int x, int y, int width, int height, int depthBits,
                            WindowShape shape, GlWindow& result)
{
    const bool framed = shape == WindowShape::Framed;
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN |
                         (shape == WindowShape::DesktopFullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0});
    // The desktop-sized window starts at the desktop's size, so that it covers
    // the screen even where no window manager honours the fullscreen request.
    SDL_DisplayMode desktop;
    if (shape == WindowShape::DesktopFullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        width = desktop.w;
        height = desktop.h;
    }
    GlWindowStep failed = GlWindowStep::CreateWindow;
    windowFailure[0] = '\0';
    for (int depth = depthBits; depth > 0; depth = nextDepthBelow(depth)) {
        requestPixelFormat(depth);
        SDL_Window* window = SDL_CreateWindow(title, framed ? x : 0, framed ? y : 0, width, height, flags);
        if (!window) {   // no visual with this depth: try the next one
            std::snprintf(windowFailure, sizeof windowFailure, "%s", SDL_GetError());
            continue;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context) {
            std::snprintf(windowFailure, sizeof windowFailure, "%s", SDL_GetError());
            failed = GlWindowStep::CreateContext;
            SDL_DestroyWindow(window);
            continue;
        }
        result.window = window;
        result.context = context;
        platformState.glWindow = window;
        if (SDL_GL_MakeCurrent(window, context) != 0) return GlWindowStep::MakeCurrent;
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &result.depthBits);
        return GlWindowStep::Done;
    }
    return failed;
}

std::string glWindowFailureReason()
{
    if (windowFailure[0] == '\0') return "";
    std::string reason = windowFailure;
    const char* driver = SDL_GetCurrentVideoDriver();
    Display* display = driver != nullptr && std::strcmp(driver, "x11") == 0 ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr) return reason;
    const int depth = DefaultDepth(display, DefaultScreen(display));
    XCloseDisplay(display);
    if (depth < 24)
        reason += " (the X screen has " + std::to_string(depth) +
                  "-bit colour; OpenGL windows need a true-colour visual of 24 bits or more)";
    return reason;
}

bool glWindowRoom(const GlWindow& window, int x, int y, ScreenRoom& room)
{
    SDL_Window* sdl = window.window;
    const int display = sdl != nullptr ? SDL_GetWindowDisplayIndex(sdl) : -1;
    SDL_Rect usable;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);   // all 0 where unknown
    room.screenWidth = usable.w;
    room.screenHeight = usable.h;
    room.width = usable.x + usable.w - x - left - right;
    room.height = usable.y + usable.h - y - top - bottom;
    return true;
}

void glWindowSize(const GlWindow& window, int& width, int& height)
{
    if (window.window) SDL_GetWindowSize(window.window, &width, &height);
}

void resizeGlWindow(GlWindow& window, int width, int height)
{
    if (window.window) SDL_SetWindowSize(window.window, width, height);
}

namespace {
bool onX11()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// SDL takes the mode the screen shows when it starts for the desktop's; on a
// screen another show has switched, that is the show's mode. The first show
// on the X display records the desktop's own, and the last one puts it back.
void holdSharedDesktopMode(SDL_Window* window)
{
    SDL_Rect bounds;
    if (onX11() && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0)
        holdDesktopMode(bounds.x, bounds.y);
}
}

bool enterFullscreen(GlWindow& window, int width, int height)
{
    SDL_Window* sdl = window.window;
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode mode;
    if (!SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(sdl), &wanted, &mode)) return false;
    if (mode.w != width || mode.h != height) return false;
    if (SDL_SetWindowDisplayMode(sdl, &mode) != 0) return false;
    holdSharedDesktopMode(sdl);
    if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0) {
        letGoOfDesktopMode([] {});
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void leaveFullscreen(GlWindow& window, int x, int y)
{
    SDL_Window* sdl = window.window;
    letGoOfDesktopMode([sdl] { SDL_SetWindowFullscreen(sdl, 0); });
    SDL_ShowCursor(SDL_ENABLE);
    SDL_SetWindowPosition(sdl, x, y);
}

// A Wayland client cannot switch the display's mode itself, so a different fullscreen size there
// is a matter of scaling the picture.
bool modeChangesAreScaled()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}

// Without a window, width and height keep the values the caller gave them.
void glDrawableSize(const GlWindow& window, int& width, int& height)
{
    if (window.window) SDL_GL_GetDrawableSize(window.window, &width, &height);
}

void showGlWindow(GlWindow& window)
{
    SDL_Window* sdl = window.window;
    SDL_ShowWindow(sdl);
    SDL_RaiseWindow(sdl);
    // The desktop fullscreen flag contains this bit, so the test catches both kinds of fullscreen.
    if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) {
        SDL_ShowCursor(SDL_DISABLE);   // the desktop-sized fullscreen window hides it too
        return;
    }
    // SDL places the client area; the frame's top-left corner belongs at (x, y).
    int top = 0, left = 0, bottom = 0, right = 0;
    // Asked after showing, since the window manager adds the frame only then. With a client area
    // at (100, 100) and a frame 4 pixels wide at the left and 24 at the top, the client area moves
    // to (104, 124) and the frame's corner lands on (100, 100).
    if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0 && (top || left)) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_SetWindowPosition(sdl, x + left, y + top);
    }
}

void setGlWindowResizable(GlWindow& window, bool resizable)
{
    if (window.window) SDL_SetWindowResizable(window.window, resizable ? SDL_TRUE : SDL_FALSE);
}

// A null context detaches the one that is current on this thread without deleting it.
bool releaseGlContext(GlWindow& window)
{
    return SDL_GL_MakeCurrent(window.window, nullptr) == 0;
}

void deleteGlContext(GlWindow& window)
{
    if (window.context) SDL_GL_DeleteContext(window.context);
    // Cleared so that a second call does nothing.
    window.context = nullptr;
}

void destroyGlWindow(GlWindow& window)
{
    if (!window.window) return;
    // Leaving fullscreen needs a living window, so this comes before the destruction.
    restoreDesktop();
    // Cleared only when it is this window; another one registered since then stays known to
    // restoreDesktop.
    if (platformState.glWindow == window.window) platformState.glWindow = nullptr;
    SDL_DestroyWindow(window.window);
    window.window = nullptr;
}

void swapGlWindow(SDL_Window* window)
{
    if (window) SDL_GL_SwapWindow(window);
}

// 0 swaps at once and 1 waits for one retrace; false means that the driver refused the interval.
bool setSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

// SDL also reports 0 for an unknown rate, so 0 covers both that and a failed query, and callers
// must check it before dividing. Without a window, or when its display cannot be told, the first
// display answers.
int displayRefreshRate(const GlWindow& window)
{
    SDL_DisplayMode mode;
    const int display = window.window ? SDL_GetWindowDisplayIndex(window.window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void restoreDesktop()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Window* window = platformState.glWindow;
    letGoOfDesktopMode([window] {
        if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(window, 0);
    });
    SDL_ShowCursor(SDL_ENABLE);
}

// Events without a counterpart are skipped inside the loop, so false means that the queue is
// empty. The message is reset for each event, so nothing carries over from one that was skipped.
bool takeWindowMessage(WindowMessage& message)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        message = WindowMessage{};
        if (mapEvent(event, message)) return true;
    }
    return false;
}

namespace {
// The pointer's screen position asked of the X server, which every move
// changes. SDL's global position follows XInput2's raw motion only, and moves
// made through XTEST (remote desktops, input sharing, xdotool) send none.
bool queryScreenPointer(SDL_Window* window, double& x, double& y)
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the caller states the SDL version it was built with.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // False only says the pointer is on another screen; its root position is still reported.
    XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &windowX, &windowY,
                  &buttons);
    // Still 0 when the server gave no answer; the caller then falls back on SDL's own position.
    if (root == 0) return false;
    x = rootX;
    y = rootY;
    return true;
}
}

// Gathers the window's size, the pointer's place in it and, on X11, its place on the screen.
// screenX and screenY are filled in only when screenKnown is true.
PointerReading readPointer(const GlWindow& window)
{
    PointerReading pointer;
    SDL_Window* sdl = window.window;
    if (sdl) SDL_GetWindowSize(sdl, &pointer.windowWidth, &pointer.windowHeight);
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    // The position inside the window is SDL's last known one and stays set after the pointer has
    // left, so this flag tells whether it is current.
    pointer.inWindow = sdl != nullptr && SDL_GetMouseFocus() == sdl;
    pointer.windowX = x;
    pointer.windowY = y;
    // Only X11 tells where the pointer is on the screen; elsewhere SDL's
    // "global" position is the window-relative one.
    const char* driver = SDL_GetCurrentVideoDriver();
    pointer.screenKnown = driver != nullptr && std::strcmp(driver, "x11") == 0;
    if (pointer.screenKnown && !queryScreenPointer(sdl, pointer.screenX, pointer.screenY)) {
        SDL_GetGlobalMouseState(&x, &y);
        pointer.screenX = x;
        pointer.screenY = y;
    }
    return pointer;
}

// The value must not be negative: the cast would turn -1 into a wait of about 49 days.
void waitBriefly(int milliseconds) { SDL_Delay(static_cast<Uint32>(milliseconds)); }
