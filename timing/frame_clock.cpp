/*
 * Sums counter differences into seconds; now() stores each reading as the next starting point, so
 * no stretch is counted twice.
 */
#include "timing/frame_clock.h"

#include "platform/platform.h"

void FrameClock::reset()
{
    elapsed = 0.0;
    lastCount = performanceCounter();
}

double FrameClock::now()
{
    const int64_t count = performanceCounter();
    const int64_t frequency = performanceFrequency();
    const int64_t difference = count - lastCount;
    lastCount = count;
    elapsed = static_cast<double>(elapsed + static_cast<long double>(difference) / frequency);
    return elapsed;
}
