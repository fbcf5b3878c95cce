// The offline modes of the demo, run instead of the window and the message loop
// when their options are given (see shell/options.h). All are headless and
// open no sound device; show time is stepped from the frame number.
//  - still: steps from kWarmUpFrames frames before T (or from 0) at --fps
//    (default 60) and writes the frame at exactly T as a PNG. Byte-identical
//    from run to run.
//  - capture: the frames from --from (default 0) up to --to (default the end)
//    at --fps, after the same warm-up, into an H.264 video with the sound track
//    (ffmpeg) and/or numbered PNG files (--frames DIR: frame-000000.png ...).
//    A progress bar on stderr shows frames done, speed and time left. Ctrl-C
//    stops after the current frame and leaves a playable file (exit code 130).
//  - benchmark: renders the range as fast as it can (glFinish per frame) and
//    prints per-section median, 95th percentile and worst frame times and the
//    frames per second, as text or JSON; --repeat N renders the range N times.
//    One untimed frame first (its cost is set-up, not rendering).
// runOffline returns the process exit code: 0 done, 1 failed (one line on
// stderr: unwritable output, no encoder, no data, no GL), 130 interrupted.
#pragma once

struct DemoOptions;

int runOffline(const DemoOptions& options);
