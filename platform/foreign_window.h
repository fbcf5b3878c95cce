// Drawing into an X window that another program owns (the xscreensaver hack
// convention).
//  - rootWindowId: the root window of the default screen (0 with no display).
//  - parseWindowId: a decimal or 0x-hex X window id; false for anything else
//    (empty, trailing junk, zero, out of range).
//  - createGlWindowFrom: an OpenGL context on the existing window, with the
//    window's own visual; no mode change, the window is neither moved nor
//    resized. Needs SDL's X11 video driver. Returns the step that failed, or
//    GlWindowStep::Done with the context current. The window is checked and
//    the context made while the X server serves SDL alone, so the owner cannot
//    take the window away half-way; a window already gone fails (as
//    CreateWindow) and marks it lost (hostWindowLost). destroyGlWindow leaves
//    the X window itself alone (SDL does not destroy windows it did not make).
//  - foreignWindowSize: the window's current size, asked of the X server
//    (the owner may resize it at any time); false when it is gone.
//  - guardHostWindow: before the video starts; from then on X errors about
//    that window (the owner destroyed or changed it) are not fatal, for the
//    rest of the process. hostWindowLost reports an error that named the
//    window, a window found gone by createGlWindowFrom, or that the server no
//    longer knows it (asked once the context exists). releaseHostWindow, after destroyGlWindow, waits for the errors
//    still on their way.
#pragma once

#include "platform/window_system.h"

unsigned long rootWindowId();
bool parseWindowId(const char* text, unsigned long& id);
GlWindowStep createGlWindowFrom(unsigned long xWindow, GlWindow& result);
bool foreignWindowSize(const GlWindow& window, int& width, int& height);
void guardHostWindow(unsigned long xWindow);
bool hostWindowLost();
void releaseHostWindow();
