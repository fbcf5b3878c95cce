// The live show as a player: keys fed to the window procedure, the loop's
// passes run on the real show headless (SDL's offscreen driver, the dummy
// sound driver playing the show's own track), pictures read back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/png_writer.h"
#include "render/gl.h"
#include "shell/demo_main.h"
#include "shell/demo_state.h"
#include "shell/input.h"
#include "shell/offline_show.h"
#include "shell/player.h"
#include "shell/vec_random.h"
#include "shell/window.h"
#include "show/effect.h"
#include "timing/frame_driver.h"
#include "timing/frame_pacing.h"
#include "timing/music.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";
constexpr int kWidth = 160, kHeight = 120;   // small: the scene passes keep their sizes anyway

void press(int virtualKey)
{
    WindowMessage key;
    key.kind = MessageKind::KeyDown;
    key.key = virtualKey;
    windowProc(key);
    key.kind = MessageKind::KeyUp;
    windowProc(key);
}

// A held key's auto-repeat.
void repeatKey(int virtualKey)
{
    WindowMessage key;
    key.kind = MessageKind::KeyDown;
    key.key = virtualKey;
    key.repeat = true;
    windowProc(key);
}

std::vector<uint8_t> readBack()
{
    std::vector<uint8_t> pixels(kWidth * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Rows of `pixels` (bottom row first) from `first` up to `last` (exclusive).
std::vector<uint8_t> rows(const std::vector<uint8_t>& pixels, int first, int last)
{
    return std::vector<uint8_t>(pixels.begin() + first * kWidth * 3, pixels.begin() + last * kWidth * 3);
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) most = std::max(most, std::abs(int(a[k]) - int(b[k])));
    return most;
}

// The live show as the start-up leaves it, on a hidden window: the show
// objects, the view, the music playing from 0.
class LivePlayer : public testing::Test {
protected:
    OfflineShow show;
    FramePacer pacer;

    void SetUp() override
    {
        if (!std::filesystem::exists(kDataDir + "/textures")) GTEST_SKIP() << "no generated data";
        ASSERT_EQ(chdir(kDataDir.c_str()), 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);   // the music plays, on no real device
        std::string error;
        ASSERT_TRUE(openOfflineShow(show, kWidth, kHeight, error)) << error;
        resizeView(kWidth, kHeight);
        demoState.musicEnabled = true;
        startMusic();
        while (!musicDecoded()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        playMusic();
        demoState.clock.reset();
        demoState.lastClockReading = demoState.clock.now();
    }
    void TearDown() override { stopMusic(); }

    // One pass of the loop up to the swap; the frame is left in the back buffer.
    std::vector<uint8_t> frameBeforeSwap(bool overlays = true)
    {
        runPlayerFrame(demoState, frameMusic);
        if (overlays) drawPlayerOverlays(demoState);
        return readBack();
    }
    void pass() { runLoopPass(pacer); }
    // Show time, the effect's time and the music put at `showTime` at once, no
    // warm-up (the trails start empty): a bright picture without a seek's cost.
    void jumpTo(double showTime)
    {
        demoState.showTime = showTime;
        demoState.showEffect->setTime(showTime);
        seekMusic(showTime);
    }
    void passUntilLanded()
    {
        for (int i = 0; i < 400 && (demoState.player.seeking || demoState.player.seekRequested); ++i) pass();
    }
};
}

TEST(PlayerKeys, SeeksStepFromTheShowTimeOrTheSeekAlreadyAskedFor)
{
    struct Case { int key; double from; double expected; };
    const Case cases[] = {
        {kVirtualKeyRight, 10.0, 15.0}, {kVirtualKeyLeft, 10.0, 5.0}, {kVirtualKeyLeft, 3.0, 0.0},
        {kVirtualKeyPageDown, 10.0, 40.0}, {kVirtualKeyPageUp, 40.0, 10.0}, {kVirtualKeyPageUp, 20.0, 0.0},
        {kVirtualKeyHome, 120.0, 0.0}, {kVirtualKeyRight, 185.0, 190.0},
    };
    for (const Case& c : cases) {
        demoState = DemoState{};
        demoState.showTime = c.from;
        press(c.key);
        EXPECT_TRUE(demoState.player.seekRequested) << c.key;
        EXPECT_DOUBLE_EQ(demoState.player.seekRequest, c.expected) << c.key << " from " << c.from;
    }
    // Presses before the loop takes them up add up.
    demoState = DemoState{};
    demoState.showTime = 10.0;
    press(kVirtualKeyRight);
    press(kVirtualKeyRight);
    press(kVirtualKeyPageDown);
    EXPECT_DOUBLE_EQ(demoState.player.seekRequest, 50.0);
    // The fade-out has begun: seeks do nothing.
    demoState = DemoState{};
    demoState.fadingOut = true;
    press(kVirtualKeyRight);
    press(kVirtualKeyHome);
    EXPECT_FALSE(demoState.player.seekRequested);
    // Space asks the loop for a pause; T shows and hides the time line; both stay recorded as keys.
    demoState = DemoState{};
    press(kVirtualKeySpace);
    EXPECT_TRUE(demoState.player.pauseToggleRequested);
    EXPECT_FALSE(demoState.player.timeLineShown);
    press(kVirtualKeyTimeLine);
    EXPECT_TRUE(demoState.player.timeLineShown);
    press(kVirtualKeyTimeLine);
    EXPECT_FALSE(demoState.player.timeLineShown);
    demoState = DemoState{};
}

TEST(PlayerKeys, ShowClockIsMinutesAndSeconds)
{
    EXPECT_EQ(formatShowClock(0.0), "0:00");
    EXPECT_EQ(formatShowClock(-3.0), "0:00");
    EXPECT_EQ(formatShowClock(59.99), "0:59");
    EXPECT_EQ(formatShowClock(65.2), "1:05");
    EXPECT_EQ(formatShowClock(187.5), "3:07");
}

// Space: the picture holds, show time and the music's sample hold; middle
// clicks still record the camera; Space again plays on from the same sample,
// the pause not counted as show time.
TEST_F(LivePlayer, PauseHoldsThePictureTheShowTimeAndTheMusic)
{
    jumpTo(60.0);
    for (int i = 0; i < 3; ++i) pass();
    press(kVirtualKeySpace);
    const std::vector<uint8_t> paused = frameBeforeSwap();
    swapWindowBuffers(0.0);
    ASSERT_TRUE(demoState.player.paused);
    const double showTime = demoState.showTime;
    const double musicAt = musicTime();
    long bright = 0;
    for (uint8_t v : paused) bright += v > 30;
    EXPECT_GT(bright, 100) << "nothing to hold";

    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    WindowMessage click;
    click.kind = MessageKind::MiddleDown;
    windowProc(click);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(maxDifference(frameBeforeSwap(), paused), 0) << "the picture moved while paused";
        swapWindowBuffers(0.0);
    }
    EXPECT_EQ(demoState.showTime, showTime);
    EXPECT_EQ(musicTime(), musicAt);
    EXPECT_FALSE(demoState.captureText.empty()) << "a middle click while paused records nothing";

    press(kVirtualKeySpace);
    pass();
    pass();
    EXPECT_FALSE(demoState.player.paused);
    EXPECT_LT(demoState.showTime - showTime, 0.3) << "the pause was counted as show time";
    EXPECT_GE(musicTime(), musicAt);
    // The sound resumes where it stopped, which SDL's dummy output reaches up to two of its 372 ms buffers
    // after the pause (the exact sample is checked through a real sound server, scripts/measure-sync.py).
    EXPECT_LT(musicTime() - musicAt, 0.3 + 2 * 16384 / 44100.0) << "the music did not resume where it stopped";
}

// Home then two Page Down presses: the show lands at 60 s on the picture of
// the offline still at 60 s, and the music plays from there.
TEST_F(LivePlayer, SeekLandsOnTheStillsPictureAndTheMusicFollows)
{
    const std::string still = testing::TempDir() + "player_still_" + std::to_string(getpid()) + ".png";
    const std::string command = "cd '" + kDataDir + "' && '" + kDemo + "' --still 60 '" + still + "' --size " +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int width = 0, height = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readPng(still, width, height, expected));
    std::remove(still.c_str());
    std::vector<uint8_t> stillBottomUp(expected.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(&expected[size_t(height - 1 - y) * width * 3], width * 3, &stillBottomUp[size_t(y) * width * 3]);

    for (int i = 0; i < 3; ++i) pass();
    press(kVirtualKeyHome);
    press(kVirtualKeyPageDown);
    press(kVirtualKeyPageDown);
    pass();   // takes the seek up
    ASSERT_TRUE(demoState.player.seeking);
    std::vector<uint8_t> landed;
    for (int i = 0; i < 400 && demoState.player.seeking; ++i) landed = frameBeforeSwap(false), swapWindowBuffers(0.0);
    ASSERT_FALSE(demoState.player.seeking);
    EXPECT_EQ(demoState.showTime, 60.0);
    EXPECT_LE(maxDifference(landed, stillBottomUp), 3) << "the picture after the seek is not the still's";
    EXPECT_NEAR(musicTime(), 60.0, 0.1);
    pass();
    EXPECT_GT(demoState.showTime, 60.0);
    EXPECT_NEAR(demoState.showTime, musicTime(), 0.3);
}

// While paused the view follows the free camera (here the wheel): the paused
// frame is drawn again for it and held, the show time and the music stay, the
// glow trails do not run on (each redraw starts from the same ones: turning
// back and forth gives the same pictures) and the random numbers are left as
// the paused frame left them; the camera put back brings the paused picture
// back exactly (a redraw starts from what the paused frame started from).
TEST_F(LivePlayer, PausedViewFollowsTheFreeCamera)
{
    const auto turnWheel = [](int delta) {
        WindowMessage wheel;
        wheel.kind = MessageKind::Wheel;
        wheel.wheelDelta = delta;
        windowProc(wheel);
    };
    const auto trails = [] {   // both glow trails' pixels
        const auto* effect = static_cast<ShowEffect*>(demoState.showEffect);
        std::vector<uint8_t> pixels(2 * 128 * 128 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        demoState.renderContext.bindTextureSlot(effect->texBlurA);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        demoState.renderContext.bindTextureSlot(effect->texBlurB);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data() + 128 * 128 * 3);
        return pixels;
    };
    const auto held = [this] {
        const std::vector<uint8_t> picture = frameBeforeSwap(false);
        swapWindowBuffers(0.0);
        return picture;
    };
    jumpTo(60.0);
    for (int i = 0; i < 3; ++i) pass();
    press(kVirtualKeySpace);
    const std::vector<uint8_t> paused = held();
    ASSERT_TRUE(demoState.player.paused);
    const double showTime = demoState.showTime;
    const double effectTime = static_cast<ShowEffect*>(demoState.showEffect)->time;
    const double musicAt = musicTime();
    const uint32_t random = randomState();
    const std::vector<uint8_t> trailsAtPause = trails();

    turnWheel(600);
    const std::vector<uint8_t> turned = held();
    EXPECT_GT(maxDifference(turned, paused), 40) << "the view did not follow the camera";
    EXPECT_EQ(maxDifference(held(), turned), 0) << "the new view is not held";
    EXPECT_EQ(maxDifference(trails(), trailsAtPause), 0) << "the redraw left the trails run on";
    EXPECT_EQ(randomState(), random) << "the redraw left the random numbers elsewhere";
    turnWheel(-600);
    const std::vector<uint8_t> back = held();
    EXPECT_EQ(maxDifference(back, paused), 0) << "the camera put back does not bring the paused picture back";
    for (int i = 0; i < 3; ++i) {
        turnWheel(600);
        EXPECT_EQ(maxDifference(held(), turned), 0) << "the trails ran on over redraws";
        turnWheel(-600);
        EXPECT_EQ(maxDifference(held(), back), 0) << "the trails ran on over redraws";
    }
    EXPECT_EQ(demoState.showTime, showTime);
    EXPECT_EQ(static_cast<ShowEffect*>(demoState.showEffect)->time, effectTime);
    EXPECT_EQ(musicTime(), musicAt);
    EXPECT_EQ(randomState(), random) << "the redraws left the random numbers elsewhere";
    EXPECT_EQ(maxDifference(trails(), trailsAtPause), 0) << "the redraws left the trails elsewhere";
    press(kVirtualKeySpace);
    pass();
    EXPECT_FALSE(demoState.player.paused);
}

// T shows the time line over the bottom of the picture; a picture the player
// keeps (pause, seek) never has it.
TEST_F(LivePlayer, TimeLineIsDrawnOverThePictureAndNeverKept)
{
    jumpTo(60.0);
    for (int i = 0; i < 3; ++i) pass();
    press(kVirtualKeySpace);
    const std::vector<uint8_t> plain = frameBeforeSwap();
    swapWindowBuffers(0.0);
    press(kVirtualKeyTimeLine);
    const std::vector<uint8_t> withLine = frameBeforeSwap();
    swapWindowBuffers(0.0);
    const int band = kHeight * 34 / 600 + 1;
    EXPECT_GT(maxDifference(rows(withLine, 0, band), rows(plain, 0, band)), 40) << "no time line";
    EXPECT_EQ(maxDifference(rows(withLine, band, kHeight), rows(plain, band, kHeight)), 0)
        << "the time line reaches above the bottom band";
    press(kVirtualKeyTimeLine);
    EXPECT_EQ(maxDifference(frameBeforeSwap(), plain), 0) << "the held picture kept the time line";
}

// --loop: the end of the show starts it again at 0, music and all.
TEST_F(LivePlayer, LoopPassesTheEndBackToTheStartWithTheMusic)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            demoState.player.loop = true;
            jumpTo(187.2);
            bool nearEnd = false;
            for (int i = 0; i < 2000; ++i) {
                pass();
                if (demoState.showTime > 187.0) nearEnd = true;
                if (nearEnd && !demoState.player.seeking && demoState.showTime < 1.0) {
                    const double music = musicTime();
                    std::fprintf(stderr, "looped: show %.3f music %.3f\n", demoState.showTime, music);
                    std::_Exit(music < 1.0 ? 5 : 6);
                }
            }
            std::_Exit(4);
        },
        testing::ExitedWithCode(5), "looped");
}

// Seeking past the end ends the show as Escape does, through the fade-out (exit code 0).
TEST_F(LivePlayer, SeekPastTheEndEndsTheShowThroughTheFadeOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            demoState.showTime = 170.0;
            addExitHook([] { std::fprintf(stderr, "ended %.2f s after the key\n", demoState.showTime - 170.0); });
            press(kVirtualKeyPageDown);
            pass();
            if (!demoState.fadingOut || demoState.player.seeking) std::_Exit(3);
            for (int i = 0; i < 2000; ++i) pass();
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "ended 1\\.[2-9][0-9] s after the key");
}

// Escape during a seek's warm-up: the seek lands on its target at once and the
// fade-out starts in the same pass; seek keys after it do nothing.
TEST_F(LivePlayer, EscapeDuringASeekActsAtOnce)
{
    requestSeek(demoState, 60.0);
    pass();
    ASSERT_TRUE(demoState.player.seeking);
    press(kVirtualKeyEscape);
    pass();
    EXPECT_FALSE(demoState.player.seeking);
    EXPECT_TRUE(demoState.fadingOut);
    EXPECT_NEAR(demoState.showTime, 60.0, 0.2);
    EXPECT_NEAR(musicTime(), 60.0, 0.2);
    press(kVirtualKeyPageDown);
    pass();
    EXPECT_FALSE(demoState.player.seeking || demoState.player.seekRequested);
}

// Back from minimised, the picture is at the music's time at once (the music
// played on meanwhile), not running fast to catch up; the effect's time with it.
TEST_F(LivePlayer, RestoredWindowIsAtTheMusicsTimeAtOnce)
{
    jumpTo(30.0);
    for (int i = 0; i < 3; ++i) pass();
    WindowMessage activate;
    activate.kind = MessageKind::Activate;
    activate.minimised = true;
    windowProc(activate);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) pass();
    activate.minimised = false;
    windowProc(activate);
    pass();
    EXPECT_GT(musicTime(), 31.0);
    EXPECT_NEAR(demoState.showTime, musicTime(), 0.1);
    EXPECT_NEAR(dynamic_cast<ShowEffect*>(demoState.showEffect)->time, demoState.showTime, 0.1);
}

// A held key: the toggles take the press only; a seek key repeats no faster
// than one seek a quarter second.
TEST(PlayerKeys, HeldKeysRepeatOnlySeeksAndAtAHumanPace)
{
    demoState = DemoState{};
    press(kVirtualKeySpace);
    press(kVirtualKeyTimeLine);
    for (int i = 0; i < 20; ++i) {
        repeatKey(kVirtualKeySpace);
        repeatKey(kVirtualKeyTimeLine);
    }
    EXPECT_TRUE(demoState.player.pauseToggleRequested);
    EXPECT_TRUE(demoState.player.timeLineShown);

    demoState = DemoState{};
    demoState.showTime = 10.0;
    press(kVirtualKeyRight);
    for (int i = 0; i < 20; ++i) repeatKey(kVirtualKeyRight);   // repeats a few ms apart
    EXPECT_DOUBLE_EQ(demoState.player.seekRequest, 15.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kSeekRepeatInterval * 1000) + 20));
    repeatKey(kVirtualKeyRight);
    repeatKey(kVirtualKeyRight);
    EXPECT_DOUBLE_EQ(demoState.player.seekRequest, 20.0);
}
