// Command-line options of the demo. With none given the demo behaves as it
// always has: setup dialog, then music on and fullscreen unless changed there.
//  --help        print the usage and end (exit code 0)
//  --windowed    run in an 800 x 600 window      --fullscreen  run fullscreen
//  --native      fullscreen at the desktop's own resolution: no mode change,
//                the 800 x 600 composition in the largest 4:3 area, black bars
//  --size WxH    (live) a sizable window with that client area, picture 4:3
//  --vsync       swaps wait for the display's refresh; where the driver
//                refuses, the loop sleeps to the display's refresh rate
//  --no-music    run silently (show time follows the clock)
//  --no-dialog   skip the setup dialog and use the choices above
//  --start T     the live show starts at show time T, with its music
//  --loop        the live show starts again at 0 when it ends, until Escape
//  --batch       non-interactive: no dialog; every message box goes to stderr
//                as "TITLE: TEXT" and takes its default answer
// Offline modes (headless, no sound device; see shell/offline_run.h):
//  --still T FILE      the frame at show time T as a PNG file
//  --capture FILE      an H.264 video with the sound track (--frames DIR: PNGs)
//  --benchmark         frame-time statistics per section (--json, --repeat N)
//  --size WxH --fps N --from S --to S shape them; --supersample N (1 to 4)
//  draws each frame of --still/--capture/--frames at N times the size and
//  averages it down.
//  --jobs N            --capture/--frames in N processes side by side, each a
//                      part of the range (default: half the processors, as
//                      many as the free memory holds)
//  --part K/N          render only part K of N (for several machines); the
//                      same command without it joins the parts
// parseDemoOptions fails on an unknown option or a stray argument, with a
// one-line message in `error` (the program then ends with exit code 2).
// New options are one more row in the table in options.cpp.
#pragma once
#include <string>

struct DemoState;

struct DemoOptions {
    bool help = false;
    bool batch = false;
    bool noDialog = false;
    int windowed = -1;   // -1 not given, 0 fullscreen, 1 windowed (the last one given wins)
    int music = -1;      // -1 not given, 0 off, 1 on
    bool native = false; // fullscreen at the desktop's resolution (sets windowed to 0)
    bool vsync = false;
    double start = -1.0; // --start: < 0 not given
    bool loop = false;

    // offline modes
    bool still = false;
    double stillTime = 0.0;
    std::string stillPath;
    std::string capturePath;   // video file; empty: none
    std::string framesDir;     // numbered PNG files; empty: none
    bool benchmark = false;
    bool json = false;
    int repeat = 1;
    int width = 0, height = 0; // 0: the default 800 x 600 (live: the window's client area)
    double fps = 0.0;          // 0: the default 60
    double from = -1.0, to = -1.0;   // < 0: not given
    int supersample = 1;       // each offline frame drawn at this many times the size, averaged down
    int jobs = 0;              // --capture/--frames processes side by side; 0: chosen for the machine
    int part = 0, parts = 0;   // --part K/N (parts > 0): only the K-th (1-based) of N parts

    bool offline() const { return still || !capturePath.empty() || !framesDir.empty() || benchmark; }
};

bool parseDemoOptions(int argc, const char* const* argv, DemoOptions& options, std::string& error);
std::string demoUsage(const char* program);
// The settings the options choose, written into the state before the dialog.
void applyDemoOptions(const DemoOptions& options, DemoState& state);
