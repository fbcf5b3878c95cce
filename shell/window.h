// The demo's window: an SDL window with an OpenGL compatibility context
// (800 x 600 client area at (50, 50), or fullscreen 800 x 600), the shared
// services the other subsystems call, and the orderly shutdown.
// demoState chooses more shapes: a window of another size (windowWidth,
// windowHeight, resizable), or fullscreen at the desktop's own resolution
// (nativeFullscreen; also wherever fullscreen modes are only scaled, as on
// Wayland): no mode change, no fallback question.
//  - resizeView: the show's 800 x 600 composition fills the largest 4:3 area
//    of a width x height client area, centred (black bars around); a zero
//    height is taken as 1.
//  - showCursorPosition: the cursor as the free camera reads it, in the 800 x
//    600 screen's pixels (see shell/cursor.h).
//  - swapOnRefresh: asks for buffer swaps that wait for the display's
//    refresh; false when the driver refuses, with the display's refresh rate
//    (Hz, 0 unknown) in refreshRate for the loop to pace itself to.
#pragma once
#include <string>

bool openWindow(const char* title, int width, int height, int bits, bool fullscreen);
void closeWindow();
void resizeView(int width, int height);
void showCursorPosition(double& x, double& y);
bool swapOnRefresh(double& refreshRate);
bool initGraphics();
void swapWindowBuffers(double ignored);
bool copyTextToClipboard(const std::string& text);
