// The X server going away under a running program (it ended, was killed, its
// machine's session closed). Xlib then calls its IO error handler, after which
// the process must end: SDL's and GTK's connections both die with it, and
// GTK's handler ends the process with _exit (stdout is not even flushed).
//  - watchDisplayLoss: from now on such a loss first runs `lastWords` (which
//    may write what the program holds, and must not touch the display), flushes
//    stdout and stderr, then lets the handler that was there before (GTK's or
//    Xlib's own: a message on stderr, exit code 1) end the process. Call it
//    once SDL and GTK have opened their connections (each sets its handler
//    then). Nothing happens without an X display.
#pragma once

void watchDisplayLoss(void (*lastWords)());
