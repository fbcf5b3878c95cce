// driveFrame: advances the show by one frame: clock, music pull, free camera
// from the mouse, spectrum, the effect's render, first-frame section seek, the
// end of the show at 187.5 s and the Escape fade-out. Ends the process (exit
// code 0) at the end of the show or when the fade-out completes.
//
// The steps are also offered one by one, on any DemoState, so that their
// arithmetic can be checked without a window:
//  - measureFrameTime: frameDelta = reading - lastClockReading, never negative.
//  - followMusic: turns that clock step into the frame's show time
//    (timing/show_time.h): a long step is a pause, show time is pulled towards
//    the music but never runs backwards, never passes the music and goes on
//    from the clock while the music stalls; music far behind after a stall is
//    moved to show time. The music counts only with music on, a non-zero
//    frequency, a track that has not ended and a working device (a finished
//    track must not pull show time back; show time then runs from the clock).
//  - advanceShowTime: the frame's time at a clock reading: measureFrameTime,
//    the sound device looked after, followMusic; frameDelta is then what the
//    frame adds to show time.
//  - reanchorShow: show time T from the clock reading given, the music's
//    history forgotten (a seek or the end of a pause; the caller moves the
//    music to T).
//  - updateFreeCamera: camX/camY/camZ from the cursor with the left button up;
//    pointZ (and with both buttons the look-at drag) with it down.
//  - seekStartSection: on the first frame, startSection 1..5 moves show time
//    (and the music) to that section's start.
//  - fadeOutGrey: clamp((showTime - fadeOutStart) * fadeOutRate, 0, 1).
//  - showIsOver: showTime > 187.5; the show then ends, or with --loop (the
//    player's loop, shell/player.h) asks for a seek to 0.  fadeOutComplete: grey > 0.999 (single precision).
// The music the driver talks to is `frameMusic`; tests put a fake one there.
// Once a frame it looks after the sound device (keepDevice: reopens a lost one).
#pragma once
#include "timing/show_time.h"

struct DemoState;

struct MusicSource {
    double (*time)();                 // seconds of music heard so far
    double (*frequency)();            // Hz; 0 when unknown
    bool (*finished)();               // the track has played to its end
    void (*copySpectrum)(float* destination);
    void (*seek)(double seconds);
    void (*playFrom)(double seconds);   // at the track's own rate: back in step with show time
    bool (*keepDevice)(double showTime, double clockReading);   // false while there is no device
    void (*setVolume)(double grey);
    void (*stop)();                   // once the device has played what it holds
    void (*pause)() = [] {};          // the position holds until resume
    void (*resume)() = [] {};         // plays on from the sample where it paused
    void (*spectrumAt)(double seconds, float* destination) = [](double, float* destination) {
        for (int i = 0; i < 512; ++i) destination[i] = 0.0f;
    };                                // the track's spectrum at a time, whatever plays
};

MusicSource defaultMusicSource();     // the real player (timing/music.h)
extern MusicSource frameMusic;

constexpr double kShowEnd = 187.5;                        // seconds of show time
constexpr double kFadeOutComplete = static_cast<double>(0.999f);

void measureFrameTime(DemoState& state, double clockReading);
void followMusic(DemoState& state, const MusicSource& music, bool deviceWorks = true);
void advanceShowTime(DemoState& state, double clockReading, const MusicSource& music);
void reanchorShow(DemoState& state, double showTime, double clockReading);
void updateFreeCamera(DemoState& state, double cursorX, double cursorY);
void seekStartSection(DemoState& state, const MusicSource& music);
double fadeOutGrey(const DemoState& state);
bool showIsOver(const DemoState& state);
bool fadeOutComplete(double grey);

// Ends the program as the show's end does (withCapture: as the fade-out's end
// does, the capture text to the clipboard): window closed, music played out, exit code 0.
[[noreturn]] void endShow(DemoState& state, bool withCapture);

void driveFrame();
