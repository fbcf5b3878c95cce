/*
 * Turns the command line into SaverOptions and then settles which X window, if any, to draw into.
 * Nothing is printed here: failures come back as text in error, and the caller adds the program
 * name and picks the exit code. Parsing has to come first, since the window choice reads the
 * parsed id and root flag.
 */
#include "screensaver/options.h"

#include <cstring>

#include "platform/foreign_window.h"

namespace screensaver {

bool parseSaverOptions(int argc, const char* const* argv, SaverOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help does not stop the scan, so a bad option after it still fails the parse.
        if (arg == "--help" || arg == "-h") options.help = true;
        else if (arg == "--windowed") options.windowed = true;
        else if (arg == "--batch") options.batch = true;
        else if (arg == "-root" || arg == "--root") options.root = true;
        else if (arg == "-window-id" || arg == "--window-id") {
            if (i + 1 >= argc) {
                error = arg + " needs a window id";
                return false;
            }
            // Stepping i here consumes the id, so it is not read as an option next, and argv[i]
            // below names the rejected text.
            if (!parseWindowId(argv[++i], options.windowId)) {
                error = std::string("not a window id: ") + argv[i];
                return false;
            }
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    return true;
}

std::string saverUsage(const char* program)
{
    return std::string("usage: ") + program + " [--windowed] [--batch] [-root | -window-id ID]\n"
           "  Animates nested folding rectangles until a key is pressed or the mouse moves.\n"
           "  --windowed       run in an 800 x 600 window instead of fullscreen\n"
           "  --batch          message boxes go to stderr and take their default answer\n"
           "  -root            xscreensaver hack: draw into the root window\n"
           "                   (or into $XSCREENSAVER_WINDOW when that is set)\n"
           "  -window-id ID    xscreensaver hack: draw into the X window ID\n"
           "                   (decimal or 0x hex)\n"
           "  --help           show this text\n";
}

unsigned long hostWindowFor(const SaverOptions& options, const char* environmentWindow, std::string& error)
{
    // An explicit id wins before the variable is looked at, so a malformed variable does no harm
    // then. An id of 0 counts as not given.
    if (options.windowId) return options.windowId;
    if (environmentWindow && *environmentWindow) {
        unsigned long id = 0;
        if (parseWindowId(environmentWindow, id)) return id;
        error = std::string("XSCREENSAVER_WINDOW is not a window id: ") + environmentWindow;
        // This 0 looks like "not a hack", so callers must test error first. A malformed variable
        // fails even with -root.
        return 0;
    }
    return options.root ? rootWindowId() : 0;
}
}
