// Programs a test starts.
//  - waitForExit: waits up to `limit` for the child to end; returns its wait
//    status, or -1 if it is still running (it is left running).
//  - runCommand: runs a shell command line in `folder` ("" : the test's own
//    working folder) and returns its exit code (-1 when a signal ended it) with
//    stdout and stderr kept apart.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

int waitForExit(pid_t pid, std::chrono::milliseconds limit);

struct CommandRun {
    int code = -1;
    std::string out, err;
};

CommandRun runCommand(const std::string& commandLine, const std::string& folder = "");
