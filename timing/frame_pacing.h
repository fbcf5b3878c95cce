// Frame pacing for --vsync on a display that will not wait for its refresh
// itself (Xvfb refuses the swap interval): the loop sleeps so that frames
// follow each other at the display's refresh rate instead of spinning a core.
//  - FramePacer: period 0 paces nothing (today's uncapped loop).
//  - framePacer: the pacer for a refresh rate in Hz; a rate of 0 or less (SDL
//    does not know it) is taken as 60 Hz.
//  - paceWait: seconds to sleep now, at clock reading `now` (seconds), so that
//    this frame starts one period after the previous one; 0 when the frame
//    took longer than a period (a late frame is not made up for, so a slow
//    stretch does not end in a burst). Records when the frame starts.
#pragma once

struct FramePacer {
    double period = 0.0;          // seconds between frame starts; 0: no pacing
    double lastStart = -1.0;      // clock reading when the previous frame started; < 0: none yet
};

constexpr double kAssumedRefreshRate = 60.0;   // Hz, when the display does not say

FramePacer framePacer(double refreshRate);
double paceWait(FramePacer& pacer, double now);
