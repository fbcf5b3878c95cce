#include "shell/demo_main.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "assets/data_location.h"
#include "platform/audio_sync_log.h"
#include "platform/clipboard.h"
#include "platform/display_loss.h"
#include "platform/memory_shortage.h"
#include "platform/platform.h"
#include "platform/setup_dialog.h"
#include "platform/termination.h"
#include "platform/window_system.h"
#include "shell/demo_state.h"
#include "shell/input.h"
#include "shell/offline_run.h"
#include "shell/options.h"
#include "shell/player.h"
#include "shell/window.h"
#include "timing/frame_driver.h"
#include "timing/frame_pacing.h"
#include "timing/music.h"

namespace {
constexpr const char* kWindowTitle = "  = Tolmire Orv 2006 = ";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kColourBits = 32;
constexpr int kInactiveWaitMs = 10;        // while minimised the loop only swaps; no need to spin
constexpr int kPausedWaitMs = 15;          // while paused the loop redraws the held picture at about 60 Hz
constexpr int kClipboardHandOverMs = 2000;

// False when the user chose Quit.
bool askSetup(DemoState& state)
{
    bool music = state.musicEnabled;
    bool windowed = !state.fullscreen;
    switch (runSetupDialog(music, windowed)) {
    case SetupOutcome::Quit: return false;
    case SetupOutcome::Run:
        state.musicEnabled = music;
        state.fullscreen = !windowed;
        return true;
    case SetupOutcome::Unavailable:
        std::fprintf(stderr, "%s: no display for the setup dialog; going on with music %s, %s\n",
                     programName().c_str(), music ? "on" : "off", windowed ? "windowed" : "fullscreen");
        return true;
    }
    return true;
}

// With --vsync on a display that does not wait for its refresh, sleeps until the next frame is due.
void paceFrame(FramePacer& pacer)
{
    const double wait = paceWait(pacer, demoState.clock.now());
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}
}

namespace {
void printRecordedText()
{
    if (!demoState.captureText.empty()) std::fputs(demoState.captureText.c_str(), stdout);
}
}

void registerCaptureExitHooks()
{
    // Run last registered first: the text is printed before the clipboard hand-over waits.
    addExitHook([] { handOverClipboard(kClipboardHandOverMs); });
    addExitHook(printRecordedText);
}

void startFadeOutOnEscape()
{
    const bool escape = takeEscapePress() || demoState.keys[kVirtualKeyEscape];
    if (escape && !demoState.fadingOut) {
        demoState.fadeOutStart = demoState.showTime;
        demoState.fadingOut = true;
    }
}

void runLoopPass(FramePacer& pacer)
{
    // Escape acts at once: a seek under way lands where it was going without the rest of its warm-up.
    if (demoState.player.seeking && (demoState.escapePressed || demoState.keys[kVirtualKeyEscape]))
        endSeekAtOnce(demoState, frameMusic);
    if (demoState.windowActive && !demoState.player.wasActive) followMusicAfterRestore(demoState, frameMusic);
    demoState.player.wasActive = demoState.windowActive;
    bool fadeMayStart = true;   // not while a seek rebuilds the show
    if (demoState.windowActive) fadeMayStart = runPlayerFrame(demoState, frameMusic);
    else waitBriefly(kInactiveWaitMs);
    if (fadeMayStart) startFadeOutOnEscape();
    drawPlayerOverlays(demoState);
    swapWindowBuffers(0.0);
    logPresentedFrame(demoState.showTime, demoState.musicEnabled ? musicTime() : 0.0);
    paceFrame(pacer);
    // While paused nothing moves: no need to redraw the held picture at full speed.
    if (demoState.player.paused && !demoState.player.seeking) waitBriefly(kPausedWaitMs);
}

int runMessageLoop()
{
    watchDisplayLoss(printRecordedText);   // the X server going away still leaves the text on stdout
    FramePacer pacer;   // paces nothing unless --vsync meets a display that does not wait
    double refreshRate = 0.0;
    if (demoState.vsync && !swapOnRefresh(refreshRate)) pacer = framePacer(refreshRate);
    if (demoState.player.startTime > 0.0) requestSeek(demoState, demoState.player.startTime);
    WindowMessage message;
    while (!quitRequested() && !terminationRequested()) {
        if (takeWindowMessage(message)) {
            windowProc(message);
            continue;
        }
        runLoopPass(pacer);
    }
    closeWindow();
    stopMusic();   // the window closed (Alt+F4, the close box, a signal): the sound ramps down, then stops
    return 0;
}

int runDemo(int argc, const char* const* argv)
{
    keepFreedMemoryForReuse();
    setProgramName(argc > 0 ? argv[0] : nullptr);
    DemoOptions options;
    std::string error;
    if (!parseDemoOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(demoUsage(argc > 0 ? argv[0] : "demo").c_str(), stdout);
        return 0;
    }
    const DataFolderChoice data = locateShowData();
    if (!data.found) {
        std::fprintf(stderr, "%s: %s\n", programName().c_str(), data.looked.c_str());
        return kExitFailure;
    }
    if (options.offline()) return runOffline(options);
    warnOfAddressSpaceLimit(kLivePeakAddressSpaceMb);
    setBatchMode(options.batch);
    watchTerminationSignals();   // SIGTERM, SIGINT, SIGHUP: the dialog, a box or the loop ends cleanly
    applyDemoOptions(options, demoState);
    registerCaptureExitHooks();

    if (demoState.showSetupDialog && !askSetup(demoState)) return 0;
    // No window (its message box said why), or the fullscreen mode refused and no window wanted instead.
    if (!openWindow(kWindowTitle, kWidth, kHeight, kColourBits, demoState.fullscreen)) return kExitFailure;
    return runMessageLoop();
}
