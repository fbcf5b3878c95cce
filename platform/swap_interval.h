// Buffer swaps that do not wait for the display's vertical retrace.
//  - turnSwapIntervalOff: asks the current GL context for swap interval 0; a
//    driver or display server that cannot change it (Xvfb) is silently ignored.
#pragma once

void turnSwapIntervalOff();
