// Pieces the demo's and the screensaver's windows share: the failure texts of
// the window steps, the shutdown report, the fullscreen fallback question and
// the 45-degree view projection (a zero height is taken as 1), the initial
// draw state of a new window's context, and a window's size fitted to a
// smaller screen.
#pragma once
#include <string>

#include "platform/window_system.h"

const char* windowFailureText(GlWindowStep step);   // null for GlWindowStep::Done
// The step's text, followed (after a blank line) by why it failed where the
// platform can say (no GL visual on an 8-bit display, ...).
std::string windowFailureMessage(GlWindowStep step);

struct WindowSize {
    int width = 0;
    int height = 0;
};
// A window of width x height shrunk, in proportion, to fit within room (the
// same size when it fits, or when the room is unknown or empty).
WindowSize fitWindowSize(int width, int height, int roomWidth, int roomHeight);
void reportShutdownFailure(const char* text);       // "SHUTDOWN ERROR" box; the shutdown goes on
bool askWindowedFallback(const char* title);        // true when the user takes a window instead
void showProgramWillClose();
void setWindowProjection(int width, int height);
// The same projection for a viewport at (x, y) in the window (the show's 4:3 picture area).
void setViewportProjection(int x, int y, int width, int height);
void setInitialDrawState();   // smooth shading, depth test (LEQUAL), clear colour black
