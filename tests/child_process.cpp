/*
 * Starts child processes through posix_spawn, the shell or a bare fork, and collects how they end.
 * Waiting with a limit is done by polling; waitOrKill builds on that and kills what is left. A pid
 * from startChild belongs to the caller and has to be reaped through one of the waiting or killing
 * functions. Shell commands and measured work are reaped before their functions return, so their
 * callers get plain results and no pid.
 */
#include "tests/child_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

extern char** environ;

int waitForExit(pid_t pid, std::chrono::milliseconds limit, rusage* usage)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage used{};
    // The deadline is tested before each poll, so a limit of zero returns -1 without asking about
    // the child at all.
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
    // Still -1 after a kill, so the caller can tell a timeout from a child that a signal ended
    // within the limit.
    return status;
}

namespace {
// Without a '=' find gives npos and substr returns the whole entry, so "HOME" and "HOME=/tmp" have
// the same name.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const auto& change : changes) changed = changed || nameOf(change) == nameOf(entry);
        if (!changed) result.push_back(entry);
    }
    // Only changes with a '=' are added: "A=1" replaces an inherited A, while a bare "A" has just
    // dropped it.
    for (const auto& change : changes)
        if (change.find('=') != std::string::npos) result.push_back(change);
    return result;
}
}

pid_t startChild(const ChildSpec& spec)
{
    std::vector<std::string> env = changedEnvironment(spec.environment);
    std::vector<char*> envp;
    // envp and argv point into the strings of env and args, so neither vector may change before
    // the spawn.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = spec.argv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so relative redirection paths are resolved
    // inside spec.folder.
    if (!spec.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.folder.c_str());
    if (!spec.stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spec.stdinPath.c_str(), O_RDONLY, 0);
    if (!spec.stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spec.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!spec.stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, spec.stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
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
    // The pid keeps parallel test processes apart, the counter successive calls within one
    // process.
    const std::string stem = testing::TempDir() + "command_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    const std::string out = stem + ".out", err = stem + ".err";
    const std::string enter = folder.empty() ? "" : "cd '" + folder + "' && ";
    // The braces make the redirections cover the whole command line, as in "a; b". When cd fails,
    // the group is skipped, no files appear, and out and err stay empty.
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
        // Resident pages before the work are the baseline: with 4 kB pages, 5000 pages are 20000
        // kB, and a peak of 52000 kB gives a growth of 32000.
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
        // _exit skips exit handlers and stdio flushing, so output buffered before the fork is not
        // written a second time.
        _exit(write(fds[1], &measured, sizeof measured) == sizeof measured ? 0 : 1);
    }
    // With this write end open, read would block forever if the child died before writing.
    close(fds[1]);
    if (pid < 0 || read(fds[0], &run, sizeof run) != sizeof run) run = MeasuredRun{};
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return run;
}

void killIfRunning(pid_t pid)
{
    // 0 means still running. A child that has ended is reaped by this very call and gets no
    // signal.
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
