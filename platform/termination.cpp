/*
 * Turns the first of three signals into a flag, a byte in a pipe and, when a limit is set, an
 * alarm, and leaves the ending to the program's own loops. A second signal or the alarm instead
 * ends the process from inside the handler. The lines the handlers print are formatted before the
 * handlers are installed, since formatting is not async-signal-safe.
 */
#include "platform/termination.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {
volatile std::sig_atomic_t terminationSignalled = 0;   // the first signal's number
int wakePipe[2] = {-1, -1};   // written once per signal, never drained
unsigned cleanEndLimit = 0;   // seconds; 0: none
// Written by the handlers, so made up front.
char secondSignalLine[160] = "";
char overdueLine[160] = "";
void (*volatile forcedEndHook)() = nullptr;

void say(const char* line) { (void)!write(STDERR_FILENO, line, std::strlen(line)); }

// Ends the process as the first signal would have without a handler.
[[noreturn]] void endByFirstSignal()
{
    // SIGTERM stands in when SIGALRM comes without a termination signal before it. After SIGINT
    // and then SIGTERM the process dies of SIGINT.
    const int signal = terminationSignalled != 0 ? terminationSignalled : SIGTERM;
    if (forcedEndHook != nullptr) forcedEndHook();
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    // Inside noteTermination the three signals are blocked, so without this raise would leave the
    // signal pending and return.
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(128 + signal);   // not reached
}

extern "C" void noteTermination(int signal)
{
    // The write below may change errno under the interrupted code.
    const int savedErrno = errno;
    if (terminationSignalled != 0) {
        say(secondSignalLine);
        endByFirstSignal();
    }
    // Set before the pipe write, so a loop woken by the byte already sees the flag.
    terminationSignalled = signal;
    if (cleanEndLimit > 0) alarm(cleanEndLimit);
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "t", 1);
    errno = savedErrno;
}

extern "C" void noteOverdueEnd(int)
{
    say(overdueLine);
    endByFirstSignal();
}
}

void watchTerminationSignals(int cleanEndSeconds)
{
    // Non-blocking, so a handler cannot hang on a full pipe; a later call keeps the existing one.
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    cleanEndLimit = cleanEndSeconds > 0 ? static_cast<unsigned>(cleanEndSeconds) : 0;
    const char* name = programName().c_str();
    std::snprintf(secondSignalLine, sizeof secondSignalLine, "%s: a second signal: ending at once\n", name);
    std::snprintf(overdueLine, sizeof overdueLine, "%s: not ended %u s after the signal: ending at once\n", name,
                  cleanEndLimit);
    struct sigaction action {};
    action.sa_handler = noteTermination;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);   // one handler at a time
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    if (cleanEndLimit > 0) {
        struct sigaction overdue {};
        overdue.sa_handler = noteOverdueEnd;
        overdue.sa_flags = SA_RESTART;
        sigemptyset(&overdue.sa_mask);
        sigaction(SIGALRM, &overdue, nullptr);
    }
}

void onForcedEnd(void (*hook)()) { forcedEndHook = hook; }

bool terminationRequested() { return terminationSignalled != 0; }

int terminationSignal() { return terminationSignalled; }

int terminationWakeFd() { return wakePipe[0]; }
