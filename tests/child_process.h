// Programs a test starts, and work measured in a child process.
//  - waitForExit: waits up to `limit` for the child to end; returns its wait
//    status, or -1 if it is still running (it is left running). When it ended,
//    `usage` (if given) receives what it used (ru_maxrss: its peak resident
//    memory, kB).
//  - runCommand: runs a shell command line in `folder` ("" : the test's own
//    working folder) and returns its exit code (-1 when a signal ended it) with
//    stdout and stderr kept apart.
//  - runMeasured: runs the work in a forked child and returns its result and
//    how far it raised the peak resident memory (kB). The child's peak starts at
//    what it shares with this process, so no earlier peak of this process hides
//    the work's own.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

struct rusage;

int waitForExit(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr);
// The same, but a child still running after `limit` is killed (and reaped).
int waitOrKill(pid_t pid, std::chrono::milliseconds limit);

struct CommandRun {
    int code = -1;
    std::string out, err;
};

CommandRun runCommand(const std::string& commandLine, const std::string& folder = "");

struct MeasuredRun {
    int result = -1;
    long peakGrowthKb = -1;
};
MeasuredRun runMeasured(const std::function<int()>& work);

// Ends a child the test left running (SIGKILL) and reaps it; harmless when it already ended.
void killIfRunning(pid_t pid);
