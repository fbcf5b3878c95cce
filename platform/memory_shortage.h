// Memory that cannot be had. The show's peak address space is about 950 MB
// live and 735 MB for a still (Mesa's llvmpipe reserves most of it); below
// that a limit (ulimit -v) makes allocations fail, and those inside the
// graphics driver end the process where nothing can catch them.
//  - NotEnoughMemory: a std::bad_alloc that names what the memory was for.
//  - memoryShortageLine: the one line a program ends with when an allocation
//    failed: "not enough memory for WHAT" (or "not enough memory" for an
//    unnamed one), and when the address space is limited, the limit and the
//    `neededMb` the run needs.
//  - resourceShortageLine: the same for a thread or another resource the
//    system refused (std::system_error): "cannot go on: REASON", with the limit.
//  - addressSpaceLimitMb: the address-space limit (ulimit -v) in MB; 0 when
//    there is none.
//  - warnOfAddressSpaceLimit: one warning line on stderr when the address
//    space is limited below `neededMb` (say what the run needs before the
//    graphics driver fails on it); nothing otherwise.
#pragma once
#include <exception>
#include <new>
#include <string>

struct NotEnoughMemory : std::bad_alloc {
    explicit NotEnoughMemory(std::string what) : purpose(std::move(what)) {}
    const char* what() const noexcept override { return purpose.c_str(); }
    std::string purpose;
};

constexpr long kLivePeakAddressSpaceMb = 950;
constexpr long kStillPeakAddressSpaceMb = 735;

std::string memoryShortageLine(const std::bad_alloc& failure, long neededMb);
std::string resourceShortageLine(const std::exception& failure, long neededMb);
long addressSpaceLimitMb();
void warnOfAddressSpaceLimit(long neededMb);
