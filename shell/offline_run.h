// The offline modes of the demo, run instead of the window and the message loop
// when their options are given (see shell/options.h). All are headless and
// open no sound device; show time is stepped from the frame number.
//  - still: steps from kWarmUpFrames frames before T (or from 0) at --fps
//    (default 60) and writes the frame at exactly T as a PNG. Byte-identical
//    from run to run.
//  - capture: the frames from --from (default 0) up to --to (default the end)
//    at --fps, after the same warm-up, into an H.264 video with the sound track
//    (ffmpeg) and/or numbered PNG files (--frames DIR: frame-000000.png ...).
//    A progress bar on stderr shows frames done, speed and time left. The
//    video is encoded in 2-second segments joined at the end, so that parts
//    (--jobs N: processes side by side; --part K/N: one part only) give the
//    same bytes as one process; a failed part is named and its finished
//    segments kept for a run taken up again.
//  - benchmark: renders the range as fast as it can (glFinish per frame) and
//    prints per-section median, 95th percentile and worst frame times and the
//    frames per second, as text or JSON; --repeat N renders the range N times.
//    One untimed frame first (its cost is set-up, not rendering).
// Every file appears under its name only when whole (platform/output_file.h):
// a failed run leaves no still and no video, and of the frames only whole
// ones. SIGINT, SIGTERM and SIGHUP stop any mode after the current frame,
// from the start on: a capture then closes the video of the frames written
// (none written: no video), and one line says what was written.
// runOffline returns the process exit code: 0 done, 1 failed (one line on
// stderr: unwritable output, no encoder, a full disk, no data, no GL), 128 +
// the signal's number when a signal stopped it (130 for Ctrl-C).
#pragma once

struct DemoOptions;

int runOffline(const DemoOptions& options);
