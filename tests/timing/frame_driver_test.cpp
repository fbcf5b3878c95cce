#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <unistd.h>

#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/window_system.h"
#include "render/gl.h"
#include "shell/demo_main.h"
#include "shell/demo_state.h"
#include "shell/window.h"
#include "timing/frame_driver.h"

namespace {
// A music source whose position, rate and state the test sets; seeks and
// volume changes are written to stderr so that death tests can see them.
struct FakeMusic {
    static inline double time = 0.0;
    static inline double frequency = 44100.0;
    static inline bool finished = false;
    static inline double lastSeek = -1.0;
    static inline double lastPlayFrom = -1.0;
    static inline bool deviceWorks = true;
    static inline bool volumeIsAFault = false;   // the fade-out step must not run

    static MusicSource source()
    {
        return {[] { return time; }, [] { return frequency; }, [] { return finished; },
                [](float* destination) { destination[110] = 0.5f; },
                [](double seconds) { lastSeek = seconds; std::fprintf(stderr, "seek %.2f\n", seconds); },
                [](double seconds) { lastPlayFrom = time = seconds; },
                [](double, double) { return deviceWorks; },
                [](double grey) {
                    if (volumeIsAFault) std::_Exit(7);
                    std::fprintf(stderr, "volume %.3f\n", grey);
                },
                [] { std::fprintf(stderr, "music stopped\n"); }};
    }
    static void reset()
    {
        time = 0.0;
        frequency = 44100.0;
        finished = false;
        lastSeek = lastPlayFrom = -1.0;
        deviceWorks = true;
    }
};

class FrameDriverTest : public ::testing::Test {
protected:
    std::unique_ptr<DemoState> state = std::make_unique<DemoState>();
    MusicSource music = FakeMusic::source();

    void SetUp() override { FakeMusic::reset(); }
};

// Real frames (driveFrame on demoState, the fake music, a headless context).
class DriveFrameTime : public ::testing::Test {
protected:
    HeadlessGl gl;

    void SetUp() override
    {
        FakeMusic::reset();
        frameMusic = FakeMusic::source();
        ASSERT_TRUE(openHeadlessGl(16, 16, gl));
    }
    void TearDown() override { closeHeadlessGl(gl); }

    // A frame whose clock step is negative, so the clock adds nothing and only the music pull moves show time.
    static void frameWithoutClockTime()
    {
        demoState.lastClockReading = std::numeric_limits<double>::max();
        driveFrame();
    }
};
}

TEST_F(DriveFrameTime, MusicPullClosesFifteenPercentOfTheGapPerFrame)
{
    demoState.showTime = 10.0;
    FakeMusic::time = 11.0;   // show time 1 s behind the music
    frameWithoutClockTime();
    EXPECT_DOUBLE_EQ(FakeMusic::time - demoState.showTime, 1.0 - kMusicPull);
    EXPECT_NEAR(FakeMusic::time - demoState.showTime, 0.85, 1e-7);
    frameWithoutClockTime();
    EXPECT_NEAR(FakeMusic::time - demoState.showTime, 0.85 * 0.85, 1e-7);
    EXPECT_EQ(demoState.frameCount, 2);
}

// Music behind show time holds the frame; show time never runs backwards.
TEST_F(DriveFrameTime, MusicBehindShowTimeHoldsTheFrame)
{
    demoState.showTime = 20.0;
    FakeMusic::time = 19.0;
    frameWithoutClockTime();
    EXPECT_EQ(demoState.frameDelta, 0.0);
    EXPECT_EQ(demoState.showTime, 20.0);
}

TEST_F(DriveFrameTime, ShowTimeFollowsTheClockAloneWithoutAUsableTrack)
{
    struct Case { const char* name; bool music; double frequency; bool finished; bool device; };
    const Case cases[] = {{"music off", false, 44100.0, false, true},
                          {"rate unknown", true, 0.0, false, true},
                          {"track ended", true, 44100.0, true, true},
                          {"device lost", true, 44100.0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demoState = DemoState{};
        demoState.musicEnabled = c.music;
        FakeMusic::frequency = c.frequency;
        FakeMusic::finished = c.finished;
        FakeMusic::deviceWorks = c.device;
        FakeMusic::time = 1.0;   // far behind: a pull would hold show time
        demoState.showTime = 100.0;
        demoState.lastClockReading = demoState.clock.now() - 0.2;   // the last frame was a fifth of a second ago
        driveFrame();
        EXPECT_GE(demoState.frameDelta, 0.2);
        EXPECT_DOUBLE_EQ(demoState.showTime, 100.0 + demoState.frameDelta);
    }
}

TEST_F(DriveFrameTime, NegativeClockStepAdvancesByZeroBeforeThePull)
{
    demoState.showTime = 2.0;
    FakeMusic::time = 3.0;
    frameWithoutClockTime();
    EXPECT_DOUBLE_EQ(demoState.frameDelta, kMusicPull);
    EXPECT_EQ(demoState.lastClockReading, demoState.clock.elapsed);   // the frame's own reading is kept
}

TEST(FadeOutGrey, RisesWithShowTimeFromTheStartAndStaysBetweenZeroAndOne)
{
    DemoState state;
    state.fadeOutStart = 30.0;
    struct Case { double showTime, grey; };
    for (const Case& c : {Case{29.0, 0.0}, Case{30.0, 0.0}, Case{30.625, 0.5}, Case{31.25, 1.0}, Case{40.0, 1.0}}) {
        SCOPED_TRACE(c.showTime);
        state.showTime = c.showTime;
        EXPECT_NEAR(fadeOutGrey(state), c.grey, 1e-6);   // a music pull before the start gives 0
    }
    EXPECT_FALSE(fadeOutComplete(0.999));
    EXPECT_TRUE(fadeOutComplete(0.9991));
}

TEST_F(FrameDriverTest, FreeCameraFollowsTheCursorAndTheLookAtDrag)
{
    state->wheel = 0.4;
    updateFreeCamera(*state, 400.0, 300.0);
    EXPECT_EQ(state->inputs.camX, 0.0);
    EXPECT_EQ(state->inputs.camY, 0.0);
    EXPECT_EQ(state->inputs.camZ, 0.4);
    updateFreeCamera(*state, 500.0, 200.0);
    EXPECT_DOUBLE_EQ(state->inputs.camX, 1.75);
    EXPECT_DOUBLE_EQ(state->inputs.camY, -100 * 0.023333333333333334);

    // Left button alone: only pointZ follows the wheel.
    const FrameInputs before = state->inputs;
    state->leftButton = true;
    state->wheel = -0.2;
    state->prevMouseX = 100.0;
    state->prevMouseY = 100.0;
    updateFreeCamera(*state, 700.0, 500.0);
    EXPECT_EQ(state->inputs.camX, before.camX);
    EXPECT_EQ(state->inputs.pointX, 0.0);
    EXPECT_EQ(state->inputs.pointY, 0.0);
    EXPECT_EQ(state->inputs.pointZ, -0.2);

    // Both buttons: the look-at point moves with the cursor since the last frame.
    state->rightButton = true;
    updateFreeCamera(*state, 700.0, 500.0);
    EXPECT_NEAR(state->inputs.pointX, 600 * 0.0175, 1e-12);
    EXPECT_NEAR(state->inputs.pointY, 400 * 0.023333333333333334, 1e-12);
    EXPECT_EQ(state->inputs.camX, before.camX);
}

TEST_F(FrameDriverTest, SectionSeekHappensOnlyOnTheFirstFrame)
{
    state->startSection = 3;
    state->frameCount = 1;
    seekStartSection(*state, music);
    EXPECT_EQ(state->showTime, 130.0);
    EXPECT_EQ(FakeMusic::lastSeek, 130.0);

    FakeMusic::lastSeek = -1.0;
    state->frameCount = 2;
    state->showTime = 131.0;
    seekStartSection(*state, music);
    EXPECT_EQ(state->showTime, 131.0);
    EXPECT_EQ(FakeMusic::lastSeek, -1.0);

    state->frameCount = 1;
    state->startSection = 9;   // no such section: show time stays, the music still seeks there
    seekStartSection(*state, music);
    EXPECT_EQ(state->showTime, 131.0);
    EXPECT_EQ(FakeMusic::lastSeek, 131.0);

    FakeMusic::lastSeek = -1.0;
    state->startSection = -4;   // the default never seeks
    seekStartSection(*state, music);
    EXPECT_EQ(FakeMusic::lastSeek, -1.0);
}

// The whole frame, in a child process: its end decisions end the process.
class DriveFrameDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Runs inside the child: a GL context, the fake music, then frames until the process ends.
    static void driveUntilEnd(DemoState& state, double firstFrameTime = 0.0)
    {
        HeadlessGl gl;
        if (!openHeadlessGl(64, 64, gl)) std::exit(3);
        frameMusic = FakeMusic::source();
        FakeMusic::time = state.showTime;
        state.clock.reset();
        state.lastClockReading = state.clock.now() - firstFrameTime;
        // Frames without a scene take microseconds: drive them for a span of
        // wall clock long enough for any ending under test (at most 2 s away).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) driveFrame();
        std::exit(4);   // never reached when the show ends
    }
};

TEST_F(DriveFrameDeathTest, SectionFourOrFiveEndsTheShowInTheFirstFrame)
{
    for (int section : {4, 5}) {
        SCOPED_TRACE(section);
        EXPECT_EXIT(
            {
                demoState.startSection = section;
                driveUntilEnd(demoState);
            },
            ::testing::ExitedWithCode(0), section == 4 ? "seek 209.00\nmusic stopped" : "seek 296.88\nmusic stopped");
    }
}

TEST_F(DriveFrameDeathTest, EndOfShowDuringTheFadeOutEndsByTheShowRule)
{
    // The fade would complete in the same frame; the end of the show comes first,
    // so the fade-out step (volume, clipboard) never runs.
    EXPECT_EXIT(
        {
            demoState.showTime = 187.499;
            demoState.fadingOut = true;
            demoState.fadeOutStart = 150.0;
            FakeMusic::volumeIsAFault = true;
            driveUntilEnd(demoState, 0.01);
        },
        ::testing::ExitedWithCode(0), "music stopped");
}

TEST_F(DriveFrameDeathTest, FadeOutEndsTheProgramWithTheCaptureTextOnStdout)
{
    EXPECT_EXIT(
        {
            dup2(fileno(stderr), fileno(stdout));   // let the death test see stdout
            demoState.musicEnabled = false;
            demoState.showTime = 5.0;
            demoState.fadingOut = true;
            demoState.fadeOutStart = 4.0;
            demoState.captureText = "Cam :1.,2.,3.  \n";
            registerCaptureExitHooks();
            driveUntilEnd(demoState);
        },
        ::testing::ExitedWithCode(0), "Cam :1\\.,2\\.,3\\.");
}

// The fade-out darkens the finished frame by the grey of the fade, in the real
// frame: a white frame comes out 255 * (1 - grey).
TEST(DriveFrame, FadeOutDarkensTheWholeFrameByItsGrey)
{
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(64, 48, gl));
    resizeView(64, 48);   // 4:3: the picture is the whole frame
    struct Case { double grey; int expected; };
    for (const Case& c : {Case{0.0, 255}, Case{0.25, 191}, Case{0.5, 128}, Case{0.75, 64}}) {
        SCOPED_TRACE(c.grey);
        demoState.musicEnabled = false;
        demoState.fullscreen = false;
        demoState.showTime = 50.0;
        demoState.fadingOut = true;
        demoState.fadeOutStart = 50.0 - c.grey / demoState.fadeOutRate;
        demoState.clock.reset();
        demoState.lastClockReading = 0.0;
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);   // the frame without a scene is the clear colour
        driveFrame();
        unsigned char pixels[64 * 48 * 3];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 64, 48, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        const auto [darkest, lightest] = std::minmax_element(std::begin(pixels), std::end(pixels));
        EXPECT_NEAR(*darkest, c.expected, 2);
        EXPECT_NEAR(*lightest, c.expected, 2);
    }
    closeHeadlessGl(gl);
}

// With both buttons down the look-at point moves by the cursor's movement since
// the previous frame only: a cursor that stays put leaves it where it is.
TEST(DriveFrame, LookAtDragFollowsOnlyTheCursorsMovementSinceTheLastFrame)
{
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(64, 64, gl));
    double cursorX = 0.0, cursorY = 0.0;
    showCursorPosition(cursorX, cursorY);   // where the frame reads the cursor
    demoState.musicEnabled = false;
    demoState.leftButton = demoState.rightButton = true;
    demoState.prevMouseX = cursorX - 100.0;   // the cursor was 100 pixels left and 60 up a frame ago
    demoState.prevMouseY = cursorY - 60.0;
    demoState.clock.reset();
    for (int frame = 0; frame < 3; ++frame) driveFrame();
    EXPECT_NEAR(demoState.inputs.pointX, 100 * 0.0175, 1e-9);
    EXPECT_NEAR(demoState.inputs.pointY, 60 * 0.023333333333333334, 1e-9);
    EXPECT_EQ(demoState.prevMouseX, cursorX);
    EXPECT_EQ(demoState.prevMouseY, cursorY);
    closeHeadlessGl(gl);
}

// The real frames end the show on the first frame past 187.5 s.
TEST_F(DriveFrameDeathTest, ShowEndsOnTheFirstFramePast187AndAHalfSeconds)
{
    EXPECT_EXIT(
        {
            demoState.musicEnabled = false;
            demoState.showTime = kShowEnd - 0.2;
            addExitHook([] {
                const bool justPast = demoState.showTime > kShowEnd && demoState.showTime < kShowEnd + 0.05;
                std::fprintf(stderr, "ended %s the end\n", justPast ? "just past" : "away from");
            });
            driveUntilEnd(demoState);
        },
        ::testing::ExitedWithCode(0), "ended just past the end");
}

// When the fade-out completes the capture text goes to the clipboard, then the program ends.
TEST_F(DriveFrameDeathTest, CompletedFadeOutPutsTheCaptureTextOnTheClipboard)
{
    EXPECT_EXIT(
        {
            demoState.musicEnabled = false;
            demoState.showTime = 5.0;
            demoState.fadingOut = true;
            demoState.fadeOutStart = 4.0;   // grey 0.8: about 0.25 s to go
            demoState.captureText = "Cam :1.,2.,3.  \n";
            addExitHook([] {
                const double fadeTime = demoState.showTime - demoState.fadeOutStart;
                std::fprintf(stderr, "fade %s; clipboard [%s]\n", fadeTime > 1.24875 && fadeTime < 1.3 ? "complete" : "wrong",
                             platformState.clipboardText ? platformState.clipboardText->c_str() : "none");
            });
            driveUntilEnd(demoState);
        },
        ::testing::ExitedWithCode(0), "fade complete; clipboard \\[Cam :1\\.,2\\.,3\\.  \n\\]");
}

// The last frames: a frame at exactly 187.5 s, or at a fade-out grey of 0.998,
// is still shown; a frame just past either ends the program.
TEST_F(DriveFrameDeathTest, FramesUpToTheEndAreShownAndTheNextOneEnds)
{
    struct Case { const char* name; double fadeOutStart, lastShown, ending; };
    const Case cases[] = {
        {"end of the show", -1.0, kShowEnd, std::nextafter(kShowEnd, 200.0)},
        {"fade-out", 30.0, 30.0 + 0.998 / static_cast<double>(0.8f), 30.0 + 0.9992 / static_cast<double>(0.8f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                HeadlessGl gl;
                if (!openHeadlessGl(16, 16, gl)) std::exit(3);
                demoState.musicEnabled = false;
                demoState.fadingOut = c.fadeOutStart >= 0.0;
                demoState.fadeOutStart = c.fadeOutStart;
                for (double showTime : {c.lastShown, c.ending}) {
                    demoState.showTime = showTime;
                    demoState.lastClockReading = std::numeric_limits<double>::max();   // the clock adds nothing
                    driveFrame();
                    std::fprintf(stderr, "shown at %.4f\n", showTime);
                }
                std::exit(4);
            },
            ::testing::ExitedWithCode(0), "shown at [0-9.]+\n");
    }
}
