// The desktop's display mode, shared by every show that switches the screen of
// one X display. The first show to switch records the mode the screen had (on
// the root window, so that the record lives exactly as long as the X server);
// later shows add themselves to it instead of taking the already switched mode
// for the desktop's; the last one to end puts the recorded mode back.
//  - holdDesktopMode(x, y): before a show switches the screen whose top-left
//    corner is at (x, y). Nothing happens off X11 or without XRandR.
//    Holders that ended without letting go (killed) no longer count; their
//    record still gives the desktop's mode while the screen shows a mode
//    other than the recorded one, else it is recorded afresh.
//  - letGoOfDesktopMode(leaveFullscreen): runs leaveFullscreen (which may put
//    back the mode the caller's video layer took for the desktop's), then:
//    the last holder puts back the recorded mode and removes the record; one
//    that is not the last puts back the mode the others are still showing.
//    Does nothing but call leaveFullscreen when this process holds nothing.
// Both are safe to call in any order and more than once.
#pragma once
#include <functional>

void holdDesktopMode(int x, int y);
void letGoOfDesktopMode(const std::function<void()>& leaveFullscreen);
