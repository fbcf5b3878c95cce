/*
 * Checks the clock's seconds against the platform's performance counter: after a reset readings
 * start near zero and never decrease, and without one they equal the counter divided by its
 * frequency.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "timing/frame_clock.h"

TEST(FrameClock, ReadingsAfterResetStartNearZeroAndNeverGoBack)
{
    FrameClock clock;
    clock.reset();
    const double first = clock.now();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 0.5);
    double previous = first;
    for (int i = 0; i < 1000; ++i) {
        const double reading = clock.now();
        // Equal readings pass, since two calls can fall within one counter tick.
        EXPECT_GE(reading, previous);
        previous = reading;
    }
}

TEST(FrameClock, BeforeAnyResetMeasuresFromCounterZero)
{
    FrameClock clock;
    const double start = clock.now();
    const double expected = static_cast<double>(performanceCounter()) / performanceFrequency();
    // The counter is read after the clock, so the tolerance covers that gap.
    EXPECT_NEAR(start, expected, 0.5);
    // The difference of two such readings is still a correct duration.
    const int64_t counterBefore = performanceCounter();
    const double before = clock.now();
    while (performanceCounter() - counterBefore < performanceFrequency() / 100) {}
    EXPECT_GE(clock.now() - before, 0.01);
}
