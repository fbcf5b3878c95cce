#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "tests/sanitizer.h"

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What the software GL driver does every pass: many 64 KB blocks and a few
// large ones, written and freed again. Returns the page faults of the last round.
long faultsOfTheLastRound(int rounds)
{
    long faults = 0;
    for (int round = 0; round < rounds; ++round) {
        const long before = minorFaults();
        std::vector<void*> blocks;
        for (int i = 0; i < 200; ++i) blocks.push_back(std::malloc(64 << 10));
        for (int i = 0; i < 4; ++i) blocks.push_back(std::malloc(3 << 20));
        for (void* block : blocks) std::memset(block, round + 1, 64 << 10);
        for (void* block : blocks) std::free(block);
        faults = minorFaults() - before;
    }
    return faults;
}

// In a child process, so that the settings stay there. Without keeping, the
// child sets the C library's starting limits (128 kB each), which earlier
// allocations of this process may have moved.
long faultsInAFreshProcess(bool keep)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        if (keep) {
            keepFreedMemoryForReuse();
        } else {
            mallopt(M_MMAP_THRESHOLD, 128 << 10);
            mallopt(M_TRIM_THRESHOLD, 128 << 10);
        }
        const long faults = faultsOfTheLastRound(3);
        (void)!write(pipeEnds[1], &faults, sizeof faults);
        _exit(0);
    }
    close(pipeEnds[1]);
    long faults = -1;
    if (read(pipeEnds[0], &faults, sizeof faults) != sizeof faults) faults = -1;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return faults;
}

TEST(FreedMemory, IsReusedWithoutBeingFaultedInAgain)
{
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    const long kept = faultsInAFreshProcess(true);
    const long returned = faultsInAFreshProcess(false);
    // 12.5 MB of 64 KB blocks are about 3,200 pages; the C library's own limits
    // give most of them back to the system after every round.
    EXPECT_LT(kept, 100) << "page faults of a round with the freed memory kept";
    EXPECT_GT(returned, 1000) << "the pattern no longer shows the difference";
}

}  // namespace
