// The windowing side of the platform (SDL2): one OpenGL window, its events as
// window messages, the display mode, the cursor and buffer swaps.
//  - startVideo / stopVideo: SDL's video subsystem (the "window class").
//    stopVideo also restores the desktop display mode and shows the cursor.
//  - fullscreenModeAvailable: true when the display offers exactly width x height.
//  - createGlWindow: a window with an OpenGL compatibility context, 32-bit
//    colour, double buffer, no stencil, depth as near to depthBits as the
//    driver offers (32, then 24, then 16). Fullscreen: placed at (0, 0), made
//    fullscreen in an exact width x height mode by enterFullscreen, cursor
//    hidden. DesktopFullscreen: covers the screen at the desktop's own
//    resolution from the start (no mode change, nothing to restore), cursor
//    hidden. Framed: client area width x height whose frame's top-left corner
//    sits at (x, y), no sizing border. Returns the step that failed, or
//    GlWindowStep::Done with the context current.
//  - modeChangesAreScaled: true where a fullscreen "mode" is only the window
//    scaled to the whole output, stretching it (Wayland); the programs then
//    cover the desktop at its own resolution instead.
//  - glDrawableSize: the window's size in GL pixels.
//  - readPointer: where the pointer is. On X11 the screen position is always
//    known, asked of the X server each time (every move counts, those made
//    through XTEST by remote desktops too); on Wayland only the position
//    relative to the window is, and only
//    while the pointer is over it ((0, 0) and not in the window until the
//    compositor reports it).
//  - setSwapInterval: false when the driver or display server refuses (Xvfb).
//  - displayRefreshRate: the refresh rate of the window's display in Hz
//    (0 when SDL does not know it).
//  - takeWindowMessage: the next waiting event mapped to a window message
//    (false when none waits). Keys carry Windows virtual-key codes (Escape
//    0x1B); keys pressed with Alt are system keys and are not reported as
//    key messages; Alt+F4 is a close request. Wheel deltas come in 120 per notch.
//  - setGlWindowResizable: gives a windowed GL window a sizing border (or
//    takes it away); size changes then arrive as Size messages.
//  - glWindowFailureReason: why the last createGlWindow failed, as SDL said
//    it, with a word on the display's colour depth when that is below 24 bits
//    (no GL visual then); "" when it did not fail.
//  - glWindowRoom: the size of the window's screen (its usable area) and the
//    largest client area a framed window whose frame's top-left corner is at
//    (x, y) can have within it (frame sizes as the window manager reports
//    them); false when unknown.
//  - glWindowSize / resizeGlWindow: the client area's size, in window units
//    (glDrawableSize gives GL pixels).
//  - A DISPLAY that names a screen (":1.1") gets the window on that screen.
//  - enterFullscreen / restoreDesktop share the switched mode with the other
//    shows on the X display (platform/desktop_mode.h): the last to leave puts
//    back the mode the desktop had before the first switched it.
//  - restoreDesktop: leaves fullscreen and shows the cursor; safe to call at
//    any time and more than once (registered as an exit hook).
#pragma once
#include <string>

#include "platform/gl_handles.h"

enum class GlWindowStep { Done, CreateWindow, ChoosePixelFormat, CreateContext, MakeCurrent };
enum class WindowShape { Framed, Fullscreen, DesktopFullscreen };

struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int depthBits = 0;         // depth buffer the driver gave
};

enum class MessageKind {
    None, Close, KeyDown, KeyUp, LeftDown, LeftUp, RightDown, RightUp, MiddleDown, Wheel,
    Activate, Size, PointerEnter
};

struct WindowMessage {
    MessageKind kind = MessageKind::None;
    int key = 0;              // KeyDown/KeyUp: Windows virtual-key code (0..255)
    bool repeat = false;      // KeyDown: the key's auto-repeat, not a new press
    int wheelDelta = 0;       // Wheel: signed, 120 per notch, positive away from the user
    bool minimised = false;   // Activate: the window is minimised
    int width = 0;            // Size: client area in pixels
    int height = 0;
};

struct PointerReading {
    bool inWindow = false;      // the pointer is over the window and its position was reported
    double windowX = 0.0;       // relative to the client area's top-left corner, window units
    double windowY = 0.0;
    int windowWidth = 0;        // the client area, window units
    int windowHeight = 0;
    bool screenKnown = false;   // the platform reads the pointer's screen position (X11)
    double screenX = 0.0;       // screen pixels, when screenKnown
    double screenY = 0.0;
};

bool startVideo();
void stopVideo();
bool fullscreenModeAvailable(int width, int height, int bits);
GlWindowStep createGlWindow(const char* title, int x, int y, int width, int height, int depthBits,
                            WindowShape shape, GlWindow& result);
bool modeChangesAreScaled();
void glDrawableSize(const GlWindow& window, int& width, int& height);
bool enterFullscreen(GlWindow& window, int width, int height);   // false: the mode change failed
void leaveFullscreen(GlWindow& window, int x, int y);            // back to a framed window at (x, y)
void showGlWindow(GlWindow& window);
void setGlWindowResizable(GlWindow& window, bool resizable);   // a sizing border in windowed mode
bool releaseGlContext(GlWindow& window);    // make no context current
void deleteGlContext(GlWindow& window);
void destroyGlWindow(GlWindow& window);
void swapGlWindow(SDL_Window* window);
bool setSwapInterval(int interval);         // false when the driver refuses (harmless)
int displayRefreshRate(const GlWindow& window);
void restoreDesktop();
std::string glWindowFailureReason();
struct ScreenRoom {
    int screenWidth = 0, screenHeight = 0;   // the usable area, window units
    int width = 0, height = 0;               // room for the client area
};
bool glWindowRoom(const GlWindow& window, int x, int y, ScreenRoom& room);
void glWindowSize(const GlWindow& window, int& width, int& height);
void resizeGlWindow(GlWindow& window, int width, int height);

bool takeWindowMessage(WindowMessage& message);
PointerReading readPointer(const GlWindow& window);
void waitBriefly(int milliseconds);
