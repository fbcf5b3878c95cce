// FrameClock: wall-clock seconds from the high-resolution performance counter.
//  - reset(): elapsed = 0 and remember the current counter value.
//  - now(): adds the counter difference since the previous reading (or reset)
//    to elapsed and returns it. Two readings with no time between return the
//    same value; before the first reset it measures from counter value 0.
#pragma once
#include <cstdint>

struct FrameClock {
    int64_t lastCount = 0;   // counter value of the latest reading or reset
    double elapsed = 0.0;    // seconds accumulated since the last reset

    void reset();
    double now();
};
