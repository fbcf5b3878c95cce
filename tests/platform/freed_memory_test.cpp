#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/sanitizer.h"

namespace {

constexpr const char* kRoundVariable = "TOLMIRE_FREED_MEMORY_ROUND";   // "keep" or "plain": this test is the child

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

// This test run again as a new process, whose heap no earlier test has shaped:
// with the show's setting, or with the C library's starting limits (128 kB each).
long faultsInANewProcess(const char* mode)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    const std::string command = std::string(kRoundVariable) + "=" + mode + " '" + self +
                                "' --gtest_filter=FreedMemory.IsReusedWithoutBeingFaultedInAgain 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    long faults = -1;
    char line[512];
    std::string said;
    while (std::fgets(line, sizeof line, child) != nullptr) {
        said += line;
        std::sscanf(line, "page faults of the last round: %ld", &faults);
    }
    const int status = pclose(child);
    if (faults < 0) std::fprintf(stderr, "the %s round (status %d) said:\n%s", mode, status, said.c_str());
    return faults;
}

TEST(FreedMemory, IsReusedWithoutBeingFaultedInAgain)
{
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    if (const char* mode = std::getenv(kRoundVariable)) {   // the child
        if (std::strcmp(mode, "keep") == 0) {
            keepFreedMemoryForReuse();
        } else {
            mallopt(M_MMAP_THRESHOLD, 128 << 10);
            mallopt(M_TRIM_THRESHOLD, 128 << 10);
        }
        std::printf("page faults of the last round: %ld\n", faultsOfTheLastRound(3));
        return;
    }
    const long kept = faultsInANewProcess("keep");
    const long returned = faultsInANewProcess("plain");
    // 12.5 MB of 64 KB blocks are about 3,200 pages; the C library's own limits
    // give most of them back to the system after every round.
    EXPECT_GE(kept, 0) << "the child reported nothing";
    EXPECT_LT(kept, 100) << "page faults of a round with the freed memory kept";
    EXPECT_GT(returned, 1000) << "the pattern no longer shows the difference";
}

}  // namespace
