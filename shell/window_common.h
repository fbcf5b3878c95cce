// Pieces the demo's and the screensaver's windows share: the failure texts of
// the window steps, the shutdown report, the fullscreen fallback question and
// the 45-degree view projection (a zero height is taken as 1) and the initial
// draw state of a new window's context.
#pragma once
#include "platform/window_system.h"

const char* windowFailureText(GlWindowStep step);   // null for GlWindowStep::Done
void reportShutdownFailure(const char* text);       // "SHUTDOWN ERROR" box; the shutdown goes on
bool askWindowedFallback(const char* title);        // true when the user takes a window instead
void showProgramWillClose();
void setWindowProjection(int width, int height);
// The same projection for a viewport at (x, y) in the window (the show's 4:3 picture area).
void setViewportProjection(int x, int y, int width, int height);
void setInitialDrawState();   // smooth shading, depth test (LEQUAL), clear colour black
