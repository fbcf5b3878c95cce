// Where the free camera sees the cursor: in the terms of the 800 x 600
// screen the show is composed for, whatever the window system reports.
//  - cursorInShowTerms: on X11, with the show on an 800 x 600 screen (a real
//    mode change) or in an 800 x 600 window, the screen position as it is
//    (the window's own offset included, as the show always had it). Otherwise
//    (Wayland, which only tells the position over the window; a window of
//    another size; the desktop-sized fullscreen; a mode change a compositor
//    only emulates, where X reports real-screen positions in a window as big
//    as the output) the position over the window, mapped from the 4:3 picture
//    area to 0..800 x 0..600 (positions in the black bars are held at the
//    picture's edge). A pointer outside the window, or not reported yet, rests
//    at the centre (400, 300).
#pragma once
#include "platform/window_system.h"

struct CursorPoint {
    double x = 0.0, y = 0.0;   // pixels of the 800 x 600 screen
};

constexpr double kCursorRestX = 400.0;   // the centre of the 800 x 600 screen: the free camera at rest
constexpr double kCursorRestY = 300.0;

CursorPoint cursorInShowTerms(const PointerReading& pointer, bool desktopFullscreen);
