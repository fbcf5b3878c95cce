// Show time through stops, stalls and Escape: the frame's own time steps
// (advanceShowTime and the end rules) driven with clock readings, never the
// real clock, against a music source that plays in step with the clock unless
// the case stops it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "shell/demo_state.h"
#include "timing/frame_driver.h"
#include "timing/music.h"
#include "timing/show_time.h"

namespace {
constexpr double kFrame = 1.0 / 60.0;      // clock step of an ordinary frame
constexpr double kTrackEnd = 195.0;        // the music's length
constexpr double kSeekHold = 0.6;          // a device plays what it holds before a seek is heard
constexpr double kLag = kFrame / kMusicPull + 1e-6;   // how far show time may lead music that holds

// The music as a device plays it: it moves with the clock while it plays,
// holds while stalled and for a while after a seek, and ends at kTrackEnd.
struct SimMusic {
    static inline double time = 0.0;
    static inline double holdUntil = -1.0;   // clock reading until which a seek holds the position
    static inline double clock = 0.0;
    static inline int seeks = 0;

    static MusicSource source()
    {
        return {[] { return time; },
                [] { return 44100.0; },
                [] { return time >= kTrackEnd; },
                [](float*) {},
                [](double) {},
                [](double seconds) {
                    time = seconds;
                    holdUntil = clock + kSeekHold;
                    ++seeks;
                },
                [](double, double) { return true; },
                [](double) {},
                [] {}};
    }
};

struct Scenario {
    const char* name;
    bool music;
    double stopAt = -1.0, stopFor = 0.0;   // the process stops: one frame's clock step is stopFor longer
    bool soundWentOn = false;              // the sound went on while the process was stopped
    double stallAt = -1.0, stallFor = 0.0; // the sound device takes no samples meanwhile
    double escapeAt = -1.0;
};

enum class Ending { None, ShowEnd, FadeOut };

struct ShowRun {
    Ending ending = Ending::None;
    std::string fault;             // the first frame that broke a rule, and how
    double clock = 0.0;            // at the last frame
    double showTime = 0.0;
    double musicTime = 0.0;
    int framesAfterEscape = 0;
    double showAtStallEnd = 0.0;   // show time when the stall ended
};

bool inside(double t, double from, double length) { return from >= 0.0 && t >= from && t < from + length; }

// Frames of the show, as driveFrame takes its time steps, until it ends.
ShowRun runShow(const Scenario& c)
{
    auto state = std::make_unique<DemoState>();
    state->musicEnabled = c.music;
    const MusicSource music = SimMusic::source();
    SimMusic::time = 0.0;
    SimMusic::holdUntil = -1.0;
    SimMusic::seeks = 0;
    double clock = 0.0;
    bool stopped = false;
    ShowRun run;
    for (int frame = 0; frame < 30000 && run.ending == Ending::None; ++frame) {
        double step = kFrame;
        if (!stopped && c.stopAt >= 0.0 && clock >= c.stopAt) {
            stopped = true;
            step += c.stopFor;
        }
        const double before = clock;
        clock += step;
        SimMusic::clock = clock;
        // What the sound did during this step.
        const double heard = stopped && step > kFrame && !c.soundWentOn ? kFrame : step;
        if (!inside(before, c.stallAt, c.stallFor) && clock > SimMusic::holdUntil) SimMusic::time += heard;
        if (inside(before, c.stallAt, c.stallFor) && !inside(clock, c.stallAt, c.stallFor)) run.showAtStallEnd = state->showTime;

        advanceShowTime(*state, clock, music);
        state->showTime += state->frameDelta;
        const bool musicHeard = c.music && SimMusic::time < kTrackEnd;
        const char* fault = nullptr;
        if (state->frameDelta < 0.0) fault = "show time ran backwards";
        else if (state->frameDelta > kFrame + kMaxCatchUp + 1e-9) fault = "show time skipped";
        else if (musicHeard && !inside(clock, c.stallAt, c.stallFor + 1.0) && state->showTime > SimMusic::time + kLag)
            fault = "show time got ahead of the music";
        if (fault && run.fault.empty()) run.fault = std::string(fault) + " at clock " + std::to_string(clock);

        if (state->fadingOut) ++run.framesAfterEscape;
        if (showIsOver(*state)) run.ending = Ending::ShowEnd;
        else if (state->fadingOut && fadeOutComplete(fadeOutGrey(*state))) run.ending = Ending::FadeOut;
        // The loop's Escape, after the frame.
        if (c.escapeAt >= 0.0 && clock >= c.escapeAt && !state->fadingOut) {
            state->fadingOut = true;
            state->fadeOutStart = state->showTime;
        }
    }
    run.clock = clock;
    run.showTime = state->showTime;
    run.musicTime = SimMusic::time;
    return run;
}
}

// A stopped process (kill -STOP, a suspend, a debugger) is a pause: show time
// does not skip, never runs backwards, never gets ahead of the music, and the
// show ends only when the music has got to its end; without music it ends the
// stop's length later.
TEST(ShowTime, AStoppedProcessIsAPause)
{
    struct Case { Scenario scenario; double endClock; };   // endClock < 0: the music decides
    const Case cases[] = {
        {{"stopped 10 s at 30 s, the sound paused with it", true, 30.0, 10.0, false}, -1.0},
        {{"stopped 10 s at 30 s, the sound went on", true, 30.0, 10.0, true}, -1.0},
        {{"stopped 10 s at 178 s, the sound paused with it", true, 178.0, 10.0, false}, -1.0},
        {{"stopped 10 s at 178 s, the sound went on", true, 178.0, 10.0, true}, -1.0},
        {{"stopped 10 s at 30 s without music", false, 30.0, 10.0}, kShowEnd + 10.0},
        {{"stopped 10 s at 178 s without music", false, 178.0, 10.0}, kShowEnd + 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario.name);
        const ShowRun run = runShow(c.scenario);
        EXPECT_EQ(run.fault, "");
        ASSERT_EQ(run.ending, Ending::ShowEnd);
        if (c.endClock >= 0.0) {
            EXPECT_NEAR(run.clock, c.endClock, 2 * kFrame);
        } else {
            // the frame that ends it is one clock step past the music read at its start
            EXPECT_GE(run.musicTime, kShowEnd - kFrame - 1e-9) << "ended before the music got there";
        }
        EXPECT_EQ(SimMusic::seeks, 0);   // the music is never moved for a stop
    }
}

// A sound server that stops answering holds the music position: the picture
// goes on from the clock; when the music moves again it is moved to show time
// once, and the show ends with the music. Escape fades out within its own
// time, counted in frames, whatever the music does.
TEST(ShowTime, StalledMusicLetsTheClockRunAndEscapeFadeOut)
{
    const int fadeFrames = int(std::ceil(kFadeOutComplete / static_cast<double>(0.8f) / kFrame));
    {
        SCOPED_TRACE("sound server stalled 20 s at 20 s");
        const ShowRun run = runShow({"stall", true, -1.0, 0.0, false, 20.0, 20.0});
        EXPECT_EQ(run.fault, "");
        ASSERT_EQ(run.ending, Ending::ShowEnd);
        EXPECT_GE(run.showAtStallEnd, 20.0 + 20.0 - kMusicStallTime - 0.2) << "the picture stood still";
        EXPECT_EQ(SimMusic::seeks, 1);
        EXPECT_GE(run.musicTime, kShowEnd - kFrame - 1e-9);
        // The show lost no more than the stall's first second and the seek's hold.
        EXPECT_LE(run.clock - kShowEnd, kMusicStallTime + kSeekHold + 0.2);
    }
    struct Case { Scenario scenario; };
    const Case cases[] = {
        {{"stalled at 20 s, Escape at 22 s", true, -1.0, 0.0, false, 20.0, 1000.0, 22.0}},
        {{"stalled at 20 s, Escape at 20.5 s", true, -1.0, 0.0, false, 20.0, 1000.0, 20.5}},
        {{"Escape at 100 s, stalled at 100.3 s", true, -1.0, 0.0, false, 100.3, 1000.0, 100.0}},
        {{"Escape at 100 s, stopped 10 s at 100.5 s", true, 100.5, 10.0, true, -1.0, 0.0, 100.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario.name);
        const ShowRun run = runShow(c.scenario);
        EXPECT_EQ(run.fault, "");
        ASSERT_EQ(run.ending, Ending::FadeOut);
        EXPECT_LE(run.framesAfterEscape, fadeFrames + 2);
    }
}

// Show time follows music that plays: 15 % of a small gap per frame, up to
// kMaxCatchUp beyond the clock's step for a large one, never backwards.
TEST(ShowTime, PullTowardsPlayingMusic)
{
    struct Case { const char* name; double gap, clockStep, frameDelta; };
    const Case cases[] = {
        {"one second behind the music", 1.0, 0.0, kMusicPull},
        {"behind by a little", 0.1, kFrame, kFrame + 0.1 * kMusicPull},
        {"ten seconds behind: a short fast run", 10.0, kFrame, kFrame + kMaxCatchUp},
        {"ahead of the music by a little", -0.05, kFrame, kFrame - 0.05 * kMusicPull},
        {"ahead of the music: held", -1.0, kFrame, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowTimeSync sync;
        const ShowTimeStep step = showTimeStep(sync, 50.0, c.clockStep, {true, 50.0 + c.gap}, false);
        EXPECT_NEAR(step.frameDelta, c.frameDelta, 1e-12);
        EXPECT_FALSE(step.paused);
        EXPECT_LT(step.musicSeek, 0.0);
        // During the fade-out a frame adds at least its clock step.
        ShowTimeSync fading;
        EXPECT_GE(showTimeStep(fading, 50.0, c.clockStep, {true, 50.0 + c.gap}, true).frameDelta, c.clockStep);
    }
}

// A step is a pause only when it is long and long against the step before: a
// slow machine's long frames still count.
TEST(ShowTime, ALongStepIsAPauseOnlyAgainstTheStepBefore)
{
    struct Case { const char* name; double before, step; bool paused; };
    const Case cases[] = {
        {"ordinary frame", kFrame, kFrame, false},
        {"a hitch of a fifth of a second", kFrame, 0.2, false},
        {"ten seconds stopped", kFrame, 10.0, true},
        {"a slow machine's half-second frames", 0.5, 0.55, false},
        {"a slow machine stopped", 0.5, 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowTimeSync sync;
        showTimeStep(sync, 10.0, c.before, {}, false);
        const ShowTimeStep step = showTimeStep(sync, 10.0, c.step, {}, false);
        EXPECT_EQ(step.paused, c.paused);
        EXPECT_EQ(step.frameDelta, c.paused ? 0.0 : c.step);
    }
}

// A lost device is reported once, tried at once and then once a second, and
// watched again once it is back.
TEST(DeviceWatch, ReportsALossOnceAndRetriesOnceASecond)
{
    DeviceWatch watch;
    struct Frame { double clock; bool works; DeviceStep expected; };
    const Frame frames[] = {
        {10.0, true, DeviceStep::Nothing},   {10.1, false, DeviceStep::ReportLoss}, {10.2, false, DeviceStep::TryReopen},
        {10.3, false, DeviceStep::Nothing},  {11.1, false, DeviceStep::Nothing},    {11.2, false, DeviceStep::TryReopen},
        {11.25, false, DeviceStep::Nothing}, {12.3, true, DeviceStep::TryReopen},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.clock);
        EXPECT_EQ(watchDevice(watch, f.works, f.clock), f.expected);
    }
    deviceBack(watch);
    EXPECT_EQ(watchDevice(watch, true, 12.4), DeviceStep::Nothing);
    EXPECT_EQ(watchDevice(watch, false, 12.5), DeviceStep::ReportLoss);
    // A clock that went back (a new start) does not put the next attempt far off.
    EXPECT_EQ(watchDevice(watch, false, 0.5), DeviceStep::TryReopen);
}
