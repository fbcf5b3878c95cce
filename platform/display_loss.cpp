/*
 * Puts a callback in front of the Xlib IO error handler already installed; both handlers live in
 * file-level state because Xlib passes the handler nothing but the display.
 */
#include "platform/display_loss.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {
void (*lastWordsOnLoss)() = nullptr;
XIOErrorHandler previousHandler = nullptr;

int onDisplayLost(Display* display)
{
    if (lastWordsOnLoss) lastWordsOnLoss();
    lastWordsOnLoss = nullptr;
    std::fflush(stdout);
    std::fflush(stderr);
    if (previousHandler) return previousHandler(display);
    return 0;   // Xlib then ends the process itself
}
}

void watchDisplayLoss(void (*lastWords)())
{
    lastWordsOnLoss = lastWords;
    const XIOErrorHandler previous = XSetIOErrorHandler(onDisplayLost);
    // A repeated call gets onDisplayLost itself back; storing that would make the handler call
    // itself without end.
    if (previous != onDisplayLost) previousHandler = previous;
}
