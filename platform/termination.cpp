/*
 * A handler turns SIGTERM, SIGINT and SIGHUP into a remembered signal number and a readable pipe,
 * which loops can poll or wait on, so the program ends from its own code.
 */
#include "platform/termination.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t terminationSignalled = 0;   // the first signal's number
int wakePipe[2] = {-1, -1};   // written once per signal, never drained

extern "C" void noteTermination(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    if (terminationSignalled == 0) terminationSignalled = signal;
    // The pipe is non-blocking, so a full one drops the byte instead of hanging here.
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], "t", 1);
    errno = savedErrno;
}
}

void watchTerminationSignals()
{
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = noteTermination;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool terminationRequested() { return terminationSignalled != 0; }

int terminationSignal() { return terminationSignalled; }

int terminationWakeFd() { return wakePipe[0]; }
