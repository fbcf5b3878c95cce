// The demo's entry: options, setup dialog, window (with the whole start-up),
// then the message loop that drives one frame and swaps buffers whenever no
// window message waits. Returns the process exit code: 0 for every normal end
// (Quit in the dialog, window closed), 1 (kExitFailure) when no data folder is
// found or the window cannot be opened (its message box said why; also when the
// fullscreen mode is refused and no window is wanted instead), 2 for a bad
// command line. The show's own ends (187.5 s, Escape fade-out) end the process
// from inside the frame driver.
//  - runMessageLoop: frames only while the window is not minimised; Escape
//    starts the fade-out once; --start asks for the first seek; returns when the window is closed or a
//    termination signal (SIGTERM, SIGINT, SIGHUP) arrived.
//  - startFadeOutOnEscape: the loop's Escape test (fadeOutStart = showTime, once).
#pragma once

int runDemo(int argc, const char* const* argv);
int runMessageLoop();
// One pass of the loop with no window message waiting: the player's frame
// (shell/player.h), the Escape test, the time line, the swap.
struct FramePacer;
void runLoopPass(FramePacer& pacer);
void startFadeOutOnEscape();
// Exit hooks that keep the capture text: printed to stdout when not empty, and
// the clipboard handed over (see platform/clipboard.h).
void registerCaptureExitHooks();
