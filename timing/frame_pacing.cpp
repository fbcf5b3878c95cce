/*
 * Turns a refresh rate into a period and holds an early frame back until one period after the
 * last.
 */
#include "timing/frame_pacing.h"

FramePacer framePacer(double refreshRate)
{
    FramePacer pacer;
    pacer.period = 1.0 / (refreshRate > 0.0 ? refreshRate : kAssumedRefreshRate);
    return pacer;
}

double paceWait(FramePacer& pacer, double now)
{
    if (pacer.period <= 0.0) return 0.0;
    double wait = 0.0;
    if (pacer.lastStart >= 0.0 && now < pacer.lastStart + pacer.period) wait = pacer.lastStart + pacer.period - now;
    if (wait > pacer.period) wait = pacer.period;   // a clock that stepped back never makes a long sleep
    // The planned start is kept, so oversleeping shortens the next wait.
    pacer.lastStart = now + wait;
    return wait;
}
