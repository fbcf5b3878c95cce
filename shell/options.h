// Command-line options of the demo. With none given the demo behaves as it
// always has: setup dialog, then music on and fullscreen unless changed there.
//  --help        print the usage and end (exit code 0)
//  --windowed    run in an 800 x 600 window      --fullscreen  run fullscreen
//  --no-music    run silently (show time follows the clock)
//  --no-dialog   skip the setup dialog and use the choices above
//  --batch       non-interactive: no dialog; every message box goes to stderr
//                as "TITLE: TEXT" and takes its default answer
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
};

bool parseDemoOptions(int argc, const char* const* argv, DemoOptions& options, std::string& error);
std::string demoUsage(const char* program);
// The settings the options choose, written into the state before the dialog.
void applyDemoOptions(const DemoOptions& options, DemoState& state);
