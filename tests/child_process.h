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
//  - waitOrKill: as waitForExit, but a child still running after `limit` is
//    killed and reaped.
//  - startChild: starts a program as ChildSpec says; -1 on failure.
//  - readFile: the whole of a file (what a child wrote); "" when it cannot be read.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>


struct rusage;

int waitForExit(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr);
// As waitForExit, but a child still running after `limit` is killed and reaped.
int waitOrKill(pid_t pid, std::chrono::milliseconds limit);

struct ChildSpec {
    std::vector<std::string> argv;          // argv[0] is the program's path
    std::vector<std::string> environment;   // "NAME=value" sets NAME, "NAME" alone removes it
    std::string folder;                     // working folder; empty: the test's own
    std::string stdinPath, stdoutPath, stderrPath;   // empty: the test's own
};

// Starts the program that `spec` describes (environment changes, folder, redirections); -1 on failure.
pid_t startChild(const ChildSpec& spec);

// Runs the work in a forked child and returns its result and how far it raised
// the peak resident memory (kB). The child's peak starts at what it shares with
// this process, so no earlier peak of this process hides the work's own.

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

// The whole of a file (what a child wrote); "" when it cannot be read.
std::string readFile(const std::string& path);

// Ends a child the test left running (SIGKILL) and reaps it; harmless when it already ended.
void killIfRunning(pid_t pid);
