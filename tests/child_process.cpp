#include "tests/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

int waitForExit(pid_t pid, std::chrono::milliseconds limit, rusage* usage)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage used{};
    while (std::chrono::steady_clock::now() < deadline) {
        if (wait4(pid, &status, WNOHANG, &used) == pid) {
            if (usage != nullptr) *usage = used;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

int waitOrKill(pid_t pid, std::chrono::milliseconds limit)
{
    const int status = waitForExit(pid, limit);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}

MeasuredRun runMeasured(const std::function<int()>& work)
{
    MeasuredRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%*d %ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        MeasuredRun measured;
        measured.result = work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        measured.peakGrowthKb = usage.ru_maxrss - pages * (sysconf(_SC_PAGESIZE) / 1024);
        _exit(write(fds[1], &measured, sizeof measured) == sizeof measured ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0 || read(fds[0], &run, sizeof run) != sizeof run) run = MeasuredRun{};
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return run;
}
