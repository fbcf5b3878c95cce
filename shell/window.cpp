// The demo window over the platform layer: open (display mode, window, GL
// context, start-up, outline font), close (every step undone in reverse),
// the view projection and the shared swap and clipboard services.
#include "shell/window.h"

#include "platform/clipboard.h"
#include "platform/platform.h"
#include "shell/window_common.h"
#include "platform/window_system.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/startup.h"

namespace {
constexpr int kWindowX = 50;          // the window's frame sits at (50, 50)
constexpr int kWindowY = 50;
constexpr int kRequestedDepthBits = 32;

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
    if (demoState.fullscreen && !fullscreenModeAvailable(width, height, bits) && !acceptWindowedFallback())
        return false;

    const GlWindowStep step = createGlWindow(title, kWindowX, kWindowY, width, height, kRequestedDepthBits,
                                             demoState.fullscreen, demoState.glWindow);
    rememberWindow();
    if (step != GlWindowStep::Done) {
        reportOpenFailure(windowFailureText(step));
        return false;
    }

    showGlWindow(demoState.glWindow);
    if (demoState.fullscreen && !enterFullscreen(demoState.glWindow, width, height)) {
        if (!acceptWindowedFallback()) return false;
        leaveFullscreen(demoState.glWindow, kWindowX, kWindowY);
    }
    resizeView(width, height);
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
    setWindowProjection(width, height);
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
