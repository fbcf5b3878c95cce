#include "tests/child_process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

namespace {
std::string takeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(path.c_str());
    return text.str();
}
}

CommandRun runCommand(const std::string& commandLine, const std::string& folder)
{
    static std::atomic<int> runs{0};
    const std::string stem = testing::TempDir() + "command_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    const std::string out = stem + ".out", err = stem + ".err";
    const std::string enter = folder.empty() ? "" : "cd '" + folder + "' && ";
    const int status = std::system((enter + "{ " + commandLine + " ; } >'" + out + "' 2>'" + err + "'").c_str());
    CommandRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = takeFile(out);
    run.err = takeFile(err);
    return run;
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

void killIfRunning(pid_t pid)
{
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}
