// The screensaver's window: the demo's kind of OpenGL window with its own
// title, position, depth request, sizable frame and fallback title, and no
// start-up sequence; or, as an xscreensaver hack, a context on the host's window.
#include "platform/foreign_window.h"
#include "platform/platform.h"
#include "shell/window_common.h"
#include "render/gl.h"
#include "screensaver/screensaver.h"

namespace screensaver {
namespace {
constexpr int kWindowX = 0;             // the window sits at (0, 0) in both modes
constexpr int kWindowY = 0;
constexpr int kRequestedDepthBits = 16;

void reportOpenFailure(const char* text)
{
    closeWindow();
    showMessageBox(text, "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
}

// The fullscreen mode is refused: Yes continues in a window, No ends the program.
bool acceptWindowedFallback()
{
    if (askWindowedFallback("GL")) {
        saverState.fullscreen = false;
        return true;
    }
    closeWindow();
    showProgramWillClose();
    return false;
}

bool startWindowSystem()
{
    static bool hookAdded = false;
    if (!startVideo()) return false;
    if (!hookAdded) addExitHook(restoreDesktop);   // every exit restores the desktop mode and the cursor
    hookAdded = true;
    return true;
}
}

bool openWindow(const char* title, int width, int height, int bits, bool fullscreen)
{
    saverState.fullscreen = fullscreen;
    if (!startWindowSystem()) {
        showMessageBox("Failed To Register The Window Class.", "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
        return false;
    }
    // Where a fullscreen mode is only the window scaled to the output (Wayland),
    // the window covers the desktop at its own size: nothing stretched, no question.
    WindowShape shape = !saverState.fullscreen ? WindowShape::Framed
                        : modeChangesAreScaled() ? WindowShape::DesktopFullscreen : WindowShape::Fullscreen;
    if (shape == WindowShape::Fullscreen && !fullscreenModeAvailable(width, height, bits)) {
        if (!acceptWindowedFallback()) return false;
        shape = WindowShape::Framed;
    }

    const GlWindowStep step = createGlWindow(title, kWindowX, kWindowY, width, height, kRequestedDepthBits, shape,
                                             saverState.glWindow);
    if (step != GlWindowStep::Done) {
        reportOpenFailure(windowFailureMessage(step).c_str());
        return false;
    }
    if (shape == WindowShape::Framed) setGlWindowResizable(saverState.glWindow, true);
    showGlWindow(saverState.glWindow);
    if (shape == WindowShape::Fullscreen && !enterFullscreen(saverState.glWindow, width, height)) {
        if (!acceptWindowedFallback()) return false;
        leaveFullscreen(saverState.glWindow, kWindowX, kWindowY);
        setGlWindowResizable(saverState.glWindow, true);
    }
    int viewWidth = width, viewHeight = height;   // the mode's size; the desktop's when covering it
    if (shape == WindowShape::DesktopFullscreen) glDrawableSize(saverState.glWindow, viewWidth, viewHeight);
    resizeView(viewWidth, viewHeight);
    return initScreensaverGraphics();
}

bool openHostWindow(unsigned long hostWindow)
{
    saverState.fullscreen = false;
    saverState.hostWindow = hostWindow;
    guardHostWindow(hostWindow);
    if (!startWindowSystem()) {
        showMessageBox("Failed To Register The Window Class.", "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
        return false;
    }
    const GlWindowStep step = createGlWindowFrom(hostWindow, saverState.glWindow);
    if (step != GlWindowStep::Done && hostWindowLost()) {
        closeWindow();   // the host took its window away before the hack began: nothing to report
        return false;
    }
    if (step != GlWindowStep::Done) {
        reportOpenFailure(windowFailureMessage(step).c_str());
        return false;
    }
    int width = kWidth, height = kHeight;
    foreignWindowSize(saverState.glWindow, width, height);
    resizeView(width, height);
    return initScreensaverGraphics();
}

void closeWindow()
{
    if (saverState.fullscreen) restoreDesktop();
    if (saverState.glWindow.context) {
        if (!releaseGlContext(saverState.glWindow)) reportShutdownFailure("Release Of DC And RC Failed.");
        deleteGlContext(saverState.glWindow);
    }
    destroyGlWindow(saverState.glWindow);
    if (saverState.hostWindow) releaseHostWindow();
    stopVideo();
}

void resizeView(int width, int height)
{
    setWindowProjection(width, height);
}

bool initScreensaverGraphics()
{
    saverState.cursorReferenceTaken = false;
    cursorMoved(saverState, readPointer(saverState.glWindow));   // the reference, where one is reported yet
    saverState.clock.reset();
    saverState.lastClockReading = saverState.clock.now();
    setInitialDrawState();   // the window's context is current
    return true;
}

void windowProc(const WindowMessage& message)
{
    switch (message.kind) {
    case MessageKind::Activate: saverState.windowActive = !message.minimised; break;
    case MessageKind::KeyDown:
        if (!saverState.hostWindow) saverState.quitRequested = true;   // the hack's host owns the keyboard
        break;
    case MessageKind::Size: resizeView(message.width, message.height); break;
    case MessageKind::PointerEnter: saverState.pointerEntered = true; break;
    default: break;   // mouse buttons, wheel and key releases do nothing
    }
}
}
