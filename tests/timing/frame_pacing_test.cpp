#include <gtest/gtest.h>

#include "timing/frame_pacing.h"

TEST(FramePacing, FramesFollowEachOtherAtTheRefreshRate)
{
    FramePacer none;
    EXPECT_EQ(paceWait(none, 1.0), 0.0);   // no --vsync: today's uncapped loop
    EXPECT_EQ(paceWait(none, 1.001), 0.0);

    FramePacer pacer = framePacer(50.0);   // 20 ms
    EXPECT_DOUBLE_EQ(pacer.period, 0.02);
    EXPECT_EQ(paceWait(pacer, 10.0), 0.0);              // the first frame starts at once
    EXPECT_NEAR(paceWait(pacer, 10.005), 0.015, 1e-12); // a 5 ms frame sleeps the rest of the period
    EXPECT_NEAR(pacer.lastStart, 10.02, 1e-12);
    EXPECT_EQ(paceWait(pacer, 10.07), 0.0);             // a late frame starts at once ...
    EXPECT_NEAR(paceWait(pacer, 10.071), 0.019, 1e-12); // ... and is not made up for by a burst
    EXPECT_NEAR(paceWait(pacer, 5.0), 0.02, 1e-12);     // a clock that stepped back: one period at most

    EXPECT_DOUBLE_EQ(framePacer(0.0).period, 1.0 / 60.0);   // rate unknown (Xvfb reports 0)
    EXPECT_DOUBLE_EQ(framePacer(144.0).period, 1.0 / 144.0);
}
