/*
 * Runs and watches child copies of the running program, and tells which processors and how much
 * memory there are to share among them. A child is known only by the pid that starting it
 * returned; nothing is kept here between calls. Once a child is reported as ended it has been
 * reaped, so its pid must not be polled or signalled again.
 */
#include "platform/part_processes.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

std::vector<int> usableProcessors()
{
    std::vector<int> found;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) found.push_back(cpu);
    if (found.empty()) found.push_back(0);
    return found;
}

double freeMemoryMb()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kilobytes = 0.0;
    std::string unit;
    // The figures are in kB: "MemAvailable: 2097152 kB" gives 2048.0.
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes / 1024.0;
    return std::numeric_limits<double>::max();
}

int startPartProcess(const std::vector<std::string>& arguments, const std::vector<int>& processors,
                     const std::vector<std::string>& environment, std::string& error)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string threads = std::to_string(processors.size());
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : processors) CPU_SET(cpu, &set);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start a part: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // A part ends cleanly (its temporary files removed) when the capture that
        // started it is ended by force, rather than rendering on for nobody.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that ended before the prctl sends no signal; the changed parent pid shows that
        // case, and the child leaves with 128 + 15 = 143.
        if (getppid() != parent) _exit(128 + SIGTERM);
        sched_setaffinity(0, sizeof set, &set);
        setenv("LP_NUM_THREADS", threads.c_str(), 1);
        // putenv keeps the pointer, not a copy; the strings last until execv replaces this memory.
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        execv("/proc/self/exe", argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    return pid;
}

bool partStatus(int pid, int& code)
{
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended != pid) return false;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void stopPart(int pid, int signal) { kill(pid, signal); }
