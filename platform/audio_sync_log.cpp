/*
 * The first call decides for the whole run whether times are logged; later calls only test the
 * stored handle.
 */
#include "platform/audio_sync_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
std::FILE* syncLog = nullptr;
bool syncLogChecked = false;
}

void logPresentedFrame(double showTime, double musicTime)
{
    if (!syncLogChecked) {
        // Set before opening, so a failed open is not retried every frame.
        syncLogChecked = true;
        const char* path = std::getenv("TOLMIRE_SYNC_LOG");
        if (path && *path) syncLog = std::fopen(path, "w");
        // Line buffering passes on each finished line, so a crash keeps earlier ones.
        if (syncLog) std::setvbuf(syncLog, nullptr, _IOLBF, 1 << 16);
    }
    if (!syncLog) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(syncLog, "%.6f %.6f %.6f\n", double(now.tv_sec) + double(now.tv_nsec) * 1e-9, showTime, musicTime);
}
