/*
 * Words the messages for memory or resources that ran out, and an early warning; each reads the
 * process's address-space limit afresh, and 0 megabytes means no limit to mention.
 */
#include "platform/memory_shortage.h"

#include <sys/resource.h>

#include <cstdio>

#include "platform/platform.h"

namespace {
constexpr double kMegabyte = 1024.0 * 1024.0;

// " (the address space is limited ...)" when it is; "" otherwise.
std::string limitNote(long neededMb)
{
    const long limit = addressSpaceLimitMb();
    if (limit <= 0) return "";
    return " (the address space is limited to " + std::to_string(limit) + " MB by ulimit -v; the show needs about " +
           std::to_string(neededMb) + " MB)";
}
}

long addressSpaceLimitMb()
{
    rlimit limit{};
    // The soft limit is the one enforced; a failed query counts as no limit.
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    // Rounds down: 1,024,000,000 bytes give 976.
    return static_cast<long>(static_cast<double>(limit.rlim_cur) / kMegabyte);
}

std::string memoryShortageLine(const std::bad_alloc& failure, long neededMb)
{
    // The pointer form of the cast yields null for a plain std::bad_alloc instead of throwing.
    const auto* named = dynamic_cast<const NotEnoughMemory*>(&failure);
    return (named ? "not enough memory for " + named->purpose : std::string("not enough memory")) + limitNote(neededMb);
}

std::string resourceShortageLine(const std::exception& failure, long neededMb)
{
    return std::string("cannot go on: ") + failure.what() + limitNote(neededMb);
}

void warnOfAddressSpaceLimit(long neededMb)
{
    const long limit = addressSpaceLimitMb();
    // A limit equal to the need stays silent: with 950 needed, 949 warns.
    if (limit <= 0 || limit >= neededMb) return;
    std::fprintf(stderr,
                 "%s: warning: the address space is limited to %ld MB (ulimit -v) and the show needs about %ld MB; "
                 "the graphics driver may fail\n",
                 programName().c_str(), limit, neededMb);
}
