/*
 * Works out how much show time a frame adds from its clock step and the music position. Pause
 * detection comes first, then stall tracking, then the pull, with ShowTimeSync carrying the
 * history between frames.
 */
#include "timing/show_time.h"

#include <algorithm>

namespace {
// Notes how far the music has come; true when it moved past where it was.
bool noteMusicPosition(ShowTimeSync& sync, double musicTime, double clockStep)
{
    if (musicTime > sync.musicFurthest) {
        sync.musicFurthest = musicTime;
        sync.musicStillFor = 0.0;
        return true;
    }
    sync.musicStillFor += clockStep;
    return false;
}
}

ShowTimeStep showTimeStep(ShowTimeSync& sync, double showTime, double clockStep, const MusicReading& music,
                          bool fadingOut)
{
    ShowTimeStep step;
    double clock = std::max(clockStep, 0.0);
    step.paused = clock > kPauseStep && clock > kPauseFactor * sync.lastStep;
    // Stored before a pause zeroes it, so a second equally long step counts as normal time.
    sync.lastStep = clock;
    if (step.paused) clock = 0.0;
    step.frameDelta = clock;
    if (!music.usable) {
        reanchorShowTime(sync);
        return step;
    }

    // Read before noteMusicPosition, which clears the still time once the music moves.
    const bool wasStalled = sync.musicStillFor >= kMusicStallTime;
    const bool movedOn = noteMusicPosition(sync, music.time, clock);
    if (sync.musicStillFor >= kMusicStallTime) {   // stalled: the clock alone
        step.musicStalled = true;
        return step;
    }
    const double gap = music.time - showTime;
    if (movedOn && wasStalled && gap < -kMusicOutOfStep) {   // back, far behind: the music comes to the show
        step.musicSeek = showTime + clock;
        sync.musicFurthest = step.musicSeek;
        return step;
    }
    // With a 0.016 s step, a gap of 4 s pulls 0.25, not 0.6; a gap of -0.2 s pulls -0.03, so the
    // frame adds 0.
    const double pull = std::min(gap * kMusicPull, kMaxCatchUp);
    step.frameDelta = std::max(clock + pull, fadingOut ? clock : 0.0);
    return step;
}

void reanchorShowTime(ShowTimeSync& sync)
{
    sync.musicFurthest = -1.0;
    sync.musicStillFor = 0.0;
}
