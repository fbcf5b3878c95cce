// Show time, one frame at a time, from the frame clock's step and the music
// position. The clock supplies the smooth advance of every frame; while the
// music plays, show time is pulled towards its position by 15 % of the gap per
// frame (kMusicPull), so it follows the music with a short lag.
//  - A clock step over kPauseStep and over kPauseFactor times the step before
//    (a stopped process, a suspend, a debugger, a minimised window) is taken
//    as a pause: that frame adds nothing for it. A slow machine whose every
//    frame is long is not paused, since each step is close to the one before.
//  - Show time never runs backwards: music behind show time makes the frame
//    add less, down to nothing, until the music has caught up.
//  - Music ahead of show time is caught up by at most kMaxCatchUp seconds per
//    frame beyond the frame's own step: a long way behind (the music went on
//    while the program was stopped) is a short fast run, not a skip, and show
//    time never passes the music.
//  - Music that has not moved past the furthest position seen for
//    kMusicStallTime of clock time has stalled (a stopped sound server, a
//    device that does not take samples): show time goes on from the clock
//    alone, so the picture keeps moving. When the music moves again more than
//    kMusicOutOfStep behind show time, showTimeStep asks for the music to be
//    moved to show time (musicSeek); otherwise the pull takes it up again.
//  - During the fade-out a frame adds at least its own clock step, so the fade
//    ends in its own time whatever the music does.
//  - Music off, finished, without a rate or without a device: the clock alone.
// reanchorShowTime forgets the music's history: after show time and the music
// were both moved to a new time (a seek, a start at a section, the end of a
// pause), the next frames follow the music from there. Give the clock reading
// of that moment as the frame's last reading so the time before does not count.
#pragma once

constexpr double kMusicPull = static_cast<double>(0.15f);  // share of the music gap closed per frame
constexpr double kPauseStep = 0.25;        // seconds: a longer clock step may be a pause ...
constexpr double kPauseFactor = 4.0;       // ... when it is this many times the step before
constexpr double kMaxCatchUp = 0.25;       // seconds a frame may add beyond its clock step towards music ahead
constexpr double kMusicStallTime = 1.0;    // clock seconds without the music moving on: it has stalled
constexpr double kMusicOutOfStep = 0.5;    // seconds behind show time when a stalled music is moved to it

struct MusicReading {
    bool usable = false;    // music on, its rate known, before its end, with a working device
    double time = 0.0;      // seconds of music heard
};

struct ShowTimeSync {
    double lastStep = 0.0;          // the previous frame's clock step, as measured
    double musicFurthest = -1.0;    // furthest music position seen; < 0: none yet
    double musicStillFor = 0.0;     // clock seconds the music has not moved past it
};

struct ShowTimeStep {
    double frameDelta = 0.0;   // show time this frame adds (never negative)
    bool paused = false;       // the clock step was taken as a pause
    bool musicStalled = false; // show time went on from the clock alone while music plays
    double musicSeek = -1.0;   // >= 0: move the music there (the new show time)
};

// clockStep: this frame's clock reading less the previous one (negative counts as 0).
ShowTimeStep showTimeStep(ShowTimeSync& sync, double showTime, double clockStep, const MusicReading& music,
                          bool fadingOut);
void reanchorShowTime(ShowTimeSync& sync);
