// Waiting for a program a test started.
#pragma once
#include <sys/types.h>

#include <chrono>

// Waits up to `limit` for the child to end; returns its wait status, or -1 if
// it is still running (it is left running).
int waitForExit(pid_t pid, std::chrono::milliseconds limit);

// Ends a child the test left running (SIGKILL) and reaps it; harmless when it already ended.
void killIfRunning(pid_t pid);
