// The screensaver program: options, its window (own or the hack's host), the loop, the exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foreign_window.h"
#include "platform/platform.h"
#include "platform/termination.h"
#include "platform/window_system.h"
#include "screensaver/options.h"
#include "screensaver/screensaver.h"

namespace screensaver {
namespace {
constexpr int kIdleWaitMs = 10;   // minimised: no frames, so wait instead of spinning

class WindowLoopHost final : public SaverLoopHost {
public:
    bool takeMessage(WindowMessage& message) override { return takeWindowMessage(message); }
    void handleMessage(const WindowMessage& message) override { windowProc(message); }
    void drawFrame() override
    {
        followHostSize();
        drawFigureFrame();
    }
    void showFrame() override { swapGlWindow(saverState.glWindow.window); }
    void idle() override { waitBriefly(kIdleWaitMs); }
    // A termination signal, or the host destroyed its window: nothing left to draw into.
    bool endRequested() override { return terminationRequested() || (saverState.hostWindow && hostWindowLost()); }

private:
    // The hack's host may resize its window at any time; the view follows.
    void followHostSize()
    {
        if (!saverState.hostWindow) return;
        int width = width_, height = height_;
        if (!foreignWindowSize(saverState.glWindow, width, height) || (width == width_ && height == height_)) return;
        width_ = width;
        height_ = height;
        resizeView(width, height);
    }
    int width_ = 0, height_ = 0;
};

bool openSaverWindow(const SaverOptions& options, int& exitCode)
{
    std::string error;
    const unsigned long host = hostWindowFor(options, std::getenv("XSCREENSAVER_WINDOW"), error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", programName().c_str(), error.c_str());
        exitCode = 2;
        return false;
    }
    if (host) {
        if (openHostWindow(host)) return true;
        exitCode = hostWindowLost() ? 0 : kExitFailure;   // a host that took its window away is no failure
        return false;
    }
    if (openWindow("Orv Tolmire screensaver", kWidth, kHeight, kColourBits, !options.windowed)) return true;
    exitCode = kExitFailure;   // its message box said why
    return false;
}
}

int runScreensaver(int argc, char** argv)
{
    setProgramName(argc > 0 ? argv[0] : "screensaver");   // messages start with the name it was started by
    SaverOptions options;
    std::string error;
    if (!parseSaverOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n%s", programName().c_str(), error.c_str(), saverUsage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", saverUsage(argv[0]).c_str());
        return 0;
    }
    setBatchMode(options.batch);
    watchTerminationSignals();   // SIGTERM, SIGINT and SIGHUP end the loop (or a question) cleanly
    int exitCode = 0;
    if (!openSaverWindow(options, exitCode)) return exitCode;
    WindowLoopHost host;
    exitCode = runSaverLoop(saverState, host);
    closeWindow();
    return exitCode;
}
}
