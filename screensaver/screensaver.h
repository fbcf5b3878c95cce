// The screensaver program: its one state record, its window (the demo's kind
// of OpenGL window, titled "Orv Tolmire screensaver", at (0, 0), sizable when
// windowed, 16-bit depth, fullscreen fallback question titled "GL"), its
// window procedure, the animation frame and the loop.
//  - windowProc: any key press requests the quit, mouse buttons do not;
//    minimising stops the frames; a size change resizes the view; a close
//    request ends the loop. As an xscreensaver hack (hostWindow set) keys do
//    not quit: the host owns input, and the hack ends (code 0) on SIGTERM or
//    SIGINT or as soon as the host's window is gone, also when it is gone
//    before the hack could begin (openHostWindow then fails without a message).
//  - drawFigureFrame: one frame; a cursor away from where it stood when the
//    GL state was initialised requests the quit, but the frame is completed.
//    The hack never quits on the cursor.
//  - cursorMoved: the cursor test of one frame. Where the screen position is
//    known (X11) it is compared with the one taken when the GL state was
//    initialised. Where only the position over the window is (Wayland: none
//    until the compositor reports the pointer over the window), the first
//    position reported, and the first after each pointer-enter, is taken as
//    the reference: the window appearing under a resting pointer is no move.
//    A pointer not over the window is no move.
//  - runSaverLoop: messages first; when none waits, a frame (if not
//    minimised), then the quit test, then the swap: the frame in which the
//    quit is detected is never shown. Returns the exit code (0: every normal end).
#pragma once
#include <cstdint>

#include "platform/window_system.h"
#include "screensaver/figure.h"
#include "timing/frame_clock.h"

namespace screensaver {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kColourBits = 32;

struct ScreensaverState {
    bool fullscreen = true;        // cleared when the user accepts the window fallback
    bool windowActive = true;      // false while the window is minimised
    bool quitRequested = false;    // any key, or the cursor moved
    int32_t startCursorX = 0;      // cursor position (screen pixels) when the GL state was initialised
    int32_t startCursorY = 0;
    bool cursorReferenceTaken = false;   // startCursorX/Y hold a reported position
    bool pointerEntered = false;   // a pointer-enter arrived since the last cursor test
    FrameClock clock;
    double lastClockReading = 0.0; // clock reading of the previous frame, seconds
    FigureState figure;
    unsigned long hostWindow = 0;  // X window drawn into as an xscreensaver hack (0: our own window)
    GlWindow glWindow;             // window and GL context
};

extern ScreensaverState saverState;

bool openWindow(const char* title, int width, int height, int bits, bool fullscreen);
bool openHostWindow(unsigned long hostWindow);
void closeWindow();
void resizeView(int width, int height);
bool initScreensaverGraphics();
void windowProc(const WindowMessage& message);
bool drawFigureFrame();
bool cursorMoved(ScreensaverState& state, const PointerReading& pointer);

// Draws the figure for state.figure.figureTime into the current context (sets splitTurn).
void renderFigure(FigureState& figure);

// What the loop needs from the world; the program uses the real window, tests use fakes.
class SaverLoopHost {
public:
    virtual ~SaverLoopHost() = default;
    virtual bool takeMessage(WindowMessage& message) = 0;
    virtual void handleMessage(const WindowMessage& message) = 0;
    virtual void drawFrame() = 0;
    virtual void showFrame() = 0;
    virtual void idle() = 0;            // nothing to draw (minimised)
    virtual bool endRequested() = 0;    // termination signal (hack mode)
};

int runSaverLoop(ScreensaverState& state, SaverLoopHost& host);
}
