// A log of the picture's time against the clock, for measuring how well the
// picture and the sound agree on a real desktop (scripts/measure-sync.py).
//  - logPresentedFrame: when the environment variable TOLMIRE_SYNC_LOG names
//    a file, appends one line per presented frame, "T S M": T the monotonic
//    clock (CLOCK_MONOTONIC, seconds) right after the buffer swap, S the show
//    time of the picture just presented, M the music position the player
//    reports. Opened on the first call; nothing at all without the variable.
//    No allocation per frame (the C library's buffered stream).
#pragma once

void logPresentedFrame(double showTime, double musicTime);
