// Placeholder until the show object lands: only resets the clock and show time.
#include "shell/startup.h"

#include "shell/demo_state.h"

void runStartup()
{
    demoState.captureText.clear();
    demoState.clock.reset();
    demoState.lastClockReading = demoState.clock.now();
    demoState.showTime = 0.0;
}
