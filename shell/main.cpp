// Program entry of the demo: every end of the process goes through endProcess,
// which restores the desktop and keeps the capture text. Memory, or a thread,
// that cannot be had ends it with one line saying so and exit code 1.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/memory_shortage.h"
#include "platform/platform.h"
#include "shell/demo_main.h"

namespace {
constexpr int kExitNoMemory = 1;
}

int main(int argc, char** argv)
{
    try {
        endProcess(runDemo(argc, argv));
    } catch (const std::bad_alloc& failure) {
        std::fprintf(stderr, "%s: %s\n", programName().c_str(),
                     memoryShortageLine(failure, kLivePeakAddressSpaceMb).c_str());
    } catch (const std::system_error& failure) {   // a thread the system would not start, short of memory
        std::fprintf(stderr, "%s: %s\n", programName().c_str(),
                     resourceShortageLine(failure, kLivePeakAddressSpaceMb).c_str());
    }
    try {
        endProcess(kExitNoMemory);   // the recorded text still goes to stdout
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::_Exit(kExitNoMemory);
    }
}
