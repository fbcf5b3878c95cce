// Command-line options of the screensaver. Without any it runs fullscreen and
// quits on a key press or a cursor movement.
//  --help               print the usage and end (exit code 0)
//  --windowed           run in an 800 x 600 window
//  --batch              every message box goes to stderr and takes its default answer
//  -root                as an xscreensaver hack: draw into the root window
//                       (or into $XSCREENSAVER_WINDOW when that is set)
//  -window-id ID        as a hack: draw into the X window ID (decimal or 0x hex)
// The variable XSCREENSAVER_WINDOW alone also selects the hack mode. In the
// hack mode there is no mode change and no quit on input; SIGTERM or SIGINT
// end the program cleanly. parseSaverOptions fails on an unknown option, a
// missing or bad window id, with a one-line message (exit code 2).
#pragma once
#include <string>

namespace screensaver {

struct SaverOptions {
    bool help = false;
    bool windowed = false;
    bool batch = false;
    bool root = false;
    unsigned long windowId = 0;   // -window-id, 0 when not given
};

bool parseSaverOptions(int argc, const char* const* argv, SaverOptions& options, std::string& error);
std::string saverUsage(const char* program);
// The X window to draw into as a hack: -window-id, then $XSCREENSAVER_WINDOW
// (environmentWindow, may be null), then the root window for -root; 0: not a hack.
// A malformed variable is reported in `error` and gives 0.
unsigned long hostWindowFor(const SaverOptions& options, const char* environmentWindow, std::string& error);

// The whole program: options, window, loop, exit code.
int runScreensaver(int argc, char** argv);
}
