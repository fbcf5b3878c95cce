// Processes that render the parts of one capture side by side.
//  - usableProcessors: the processors this process may run on (its affinity
//    mask), in order; never empty.
//  - freeMemoryMb: the memory the system can give without swapping
//    (MemAvailable); a large number when it cannot be read.
//  - startPartProcess: runs this program again (/proc/self/exe) with
//    `arguments` (the first is its name), pinned to `processors`, with
//    LP_NUM_THREADS set to their count (the rasteriser's threads) and the
//    variables in `environment` ("NAME=VALUE"); its stdin is /dev/null, its
//    stdout and stderr are this process's. The pid, or -1 with a reason.
//  - partStatus: waits without blocking; true when the part has ended, with
//    its exit code in `code` (128 + the signal's number when a signal ended it).
//  - stopPart: sends `signal` to a part still running.
#pragma once
#include <string>
#include <vector>

std::vector<int> usableProcessors();
double freeMemoryMb();
int startPartProcess(const std::vector<std::string>& arguments, const std::vector<int>& processors,
                     const std::vector<std::string>& environment, std::string& error);
bool partStatus(int pid, int& code);
void stopPart(int pid, int signal);
