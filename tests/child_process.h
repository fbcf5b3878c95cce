// Waiting for a program a test started, and measuring work in a child process.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>

struct rusage;

// Waits up to `limit` for the child to end; returns its wait status, or -1 if
// it is still running (it is left running). When it ended, `usage` (if given)
// receives what it used (ru_maxrss: its peak resident memory, kB).
int waitForExit(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr);
// The same, but a child still running after `limit` is killed (and reaped).
int waitOrKill(pid_t pid, std::chrono::milliseconds limit);

// Runs the work in a forked child and returns its result and how far it raised
// the peak resident memory (kB). The child's peak starts at what it shares with
// this process, so no earlier peak of this process hides the work's own.
struct MeasuredRun {
    int result = -1;
    long peakGrowthKb = -1;
};
MeasuredRun runMeasured(const std::function<int()>& work);
