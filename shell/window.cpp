// The demo window over the platform layer: open (display mode, window, GL
// context, start-up, outline font), close (every step undone in reverse),
// the view projection and the shared swap and clipboard services.
#include "shell/window.h"

#include "platform/clipboard.h"
#include "platform/platform.h"
#include "shell/cursor.h"
#include "shell/offline_plan.h"
#include "shell/window_common.h"
#include "platform/window_system.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/startup.h"

namespace {
constexpr int kWindowX = 50;          // the window's frame sits at (50, 50)
constexpr int kWindowY = 50;
constexpr int kRequestedDepthBits = 32;


// Fullscreen without a mode change: asked for (--native), or where a mode
// change would only scale the window to the output and stretch the picture.
WindowShape shapeFor(const DemoState& state)
{
    if (!state.fullscreen) return WindowShape::Framed;
    return state.nativeFullscreen || modeChangesAreScaled() ? WindowShape::DesktopFullscreen : WindowShape::Fullscreen;
}

void reportOpenFailure(const char* text)
{
    closeWindow();
    showMessageBox(text, "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
}

// The fullscreen mode is refused: Yes continues in a window, No ends the program.
bool acceptWindowedFallback()
{
    if (askWindowedFallback("Orv GL ;-)")) {
        demoState.fullscreen = false;
        return true;
    }
    closeWindow();
    showProgramWillClose();
    return false;
}

void rememberWindow()
{
    demoState.window = demoState.glWindow.window;
    demoState.deviceContext = demoState.glWindow.window;
    demoState.renderingContext = demoState.glWindow.context;
}

// A screen smaller than the window (640 x 480) gets it shrunk, in proportion,
// to fit with its frame at kWindowX, kWindowY: the picture scales with it. On
// a screen as large as the window it keeps its size (and the frame may run
// over the edge, as it always did).
void fitWindowToScreen()
{
    int width = 0, height = 0;
    glWindowSize(demoState.glWindow, width, height);
    ScreenRoom room;
    if (!glWindowRoom(demoState.glWindow, kWindowX, kWindowY, room)) return;
    if (width <= room.screenWidth && height <= room.screenHeight) return;
    const WindowSize fitted = fitWindowSize(width, height, room.width, room.height);
    if (fitted.width != width || fitted.height != height) resizeGlWindow(demoState.glWindow, fitted.width, fitted.height);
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
    demoState.fullscreen = fullscreen;
    if (!startWindowSystem()) {
        showMessageBox("Failed To Register The Window Class.", "ERROR", BoxButtons::Ok, BoxIcon::Exclamation);
        return false;
    }
    demoState.windowShape = shapeFor(demoState);
    if (demoState.windowShape == WindowShape::Fullscreen && !fullscreenModeAvailable(width, height, bits)) {
        if (!acceptWindowedFallback()) return false;
        demoState.windowShape = WindowShape::Framed;
    }
    const bool framed = demoState.windowShape == WindowShape::Framed;
    const GlWindowStep step =
        createGlWindow(title, kWindowX, kWindowY, framed ? demoState.windowWidth : width,
                       framed ? demoState.windowHeight : height, kRequestedDepthBits, demoState.windowShape,
                       demoState.glWindow);
    rememberWindow();
    if (step != GlWindowStep::Done) {
        reportOpenFailure(windowFailureMessage(step).c_str());
        return false;
    }

    if (framed && demoState.windowResizable) setGlWindowResizable(demoState.glWindow, true);
    showGlWindow(demoState.glWindow);
    if (demoState.windowShape == WindowShape::Fullscreen && !enterFullscreen(demoState.glWindow, width, height)) {
        if (!acceptWindowedFallback()) return false;
        demoState.windowShape = WindowShape::Framed;
        leaveFullscreen(demoState.glWindow, kWindowX, kWindowY);
    }
    if (demoState.windowShape == WindowShape::Framed) fitWindowToScreen();
    int viewWidth = width, viewHeight = height;   // the mode's size; a window's own size otherwise
    if (demoState.windowShape != WindowShape::Fullscreen) glDrawableSize(demoState.glWindow, viewWidth, viewHeight);
    resizeView(viewWidth, viewHeight);
    initGraphics();
    demoState.renderContext.windowDc = demoState.deviceContext;
    demoState.renderContext.createOutlineFont();
    return true;
}

void closeWindow()
{
    if (demoState.writeFpsLog) demoState.renderContext.fpsLog.save();
    if (demoState.fullscreen) restoreDesktop();
    if (demoState.renderingContext) {
        if (!releaseGlContext(demoState.glWindow)) reportShutdownFailure("Release Of DC And RC Failed.");
        deleteGlContext(demoState.glWindow);
        demoState.renderingContext = nullptr;
    }
    demoState.deviceContext = nullptr;
    if (demoState.window) {
        destroyGlWindow(demoState.glWindow);
        demoState.window = nullptr;
    }
    stopVideo();
}

void resizeView(int width, int height)
{
    // The show is composed for 800 x 600: it fills the largest 4:3 area of the
    // client area, centred; the frame's clear leaves the bars around it black.
    const PictureArea area = pictureArea(width, height == 0 ? 1 : height);
    setViewportProjection(area.x, area.y, area.width, area.height);
}

void showCursorPosition(double& x, double& y)
{
    const bool desktopFullscreen = demoState.windowShape == WindowShape::DesktopFullscreen;
    const CursorPoint cursor = cursorInShowTerms(readPointer(demoState.glWindow), desktopFullscreen);
    x = cursor.x;
    y = cursor.y;
}

bool swapOnRefresh(double& refreshRate)
{
    if (setSwapInterval(1)) return true;
    refreshRate = displayRefreshRate(demoState.glWindow);
    return false;
}

bool initGraphics()
{
    // The window's context is current: its initial state, then the show's start-up.
    setInitialDrawState();
    runStartup();
    return true;
}

void swapWindowBuffers(double) { swapGlWindow(demoState.deviceContext); }

bool copyTextToClipboard(const std::string& text) { return setClipboardText(text); }
