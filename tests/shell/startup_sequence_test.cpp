// The whole start-up on a headless context with the music off, from the
// generated data folder: what the first frame finds afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "shell/demo_state.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "show/effect.h"

TEST(StartupSequence, LeavesTheShowReadyAtTimeZeroWithoutMusicOrFiles)
{
    ASSERT_TRUE(std::filesystem::exists(TOLMIRE_BINARY_DIR "/data/textures/1-1.jpg"))
        << "no generated data in " TOLMIRE_BINARY_DIR "/data";
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(800, 600, gl));
    ASSERT_EQ(chdir(TOLMIRE_BINARY_DIR "/data"), 0);
    std::filesystem::remove("3dsjpglist.txt");
    setBatchMode(true);
    demoState.window = gl.window;
    demoState.deviceContext = gl.window;
    demoState.renderingContext = gl.context;
    demoState.musicEnabled = false;
    demoState.captureText = "left over";
    demoState.showTime = 12.0;
    demoState.inputs.pointX = demoState.inputs.pointY = demoState.inputs.pointZ = 3.0;
    demoState.renderContext.textureBase = 7;

    testing::internal::CaptureStderr();
    runStartup();
    std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(messages.find(kCardCheckTitle), std::string::npos) << messages;   // llvmpipe: capable, not slow
    EXPECT_EQ(demoState.renderContext.swapBuffers, &swapWindowBuffers);
    EXPECT_EQ(demoState.renderContext.gpuClass, 0);
    EXPECT_EQ(demoState.renderContext.textureBase, 0);
    EXPECT_NE(demoState.renderContext.textureIds[kFilmTextureSlot], 0u);
    ASSERT_NE(demoState.showEffect, nullptr);
    auto* effect = static_cast<ShowEffect*>(demoState.showEffect);
    EXPECT_EQ(effect->fragmentProgramsOk, 1);
    EXPECT_EQ(effect->time, 0.0);
    EXPECT_EQ(effect->wordsB.size(), 4u);
    EXPECT_TRUE(demoState.captureText.empty());
    EXPECT_EQ(demoState.musicSample, nullptr);   // no sound file opened
    EXPECT_EQ(demoState.showTime, 0.0);
    EXPECT_EQ(demoState.inputs.pointX + demoState.inputs.pointY + demoState.inputs.pointZ, 0.0);
    // The clock was reset last: the first frame measures only from there.
    EXPECT_LT(demoState.lastClockReading, 0.05);
    EXPECT_LT(demoState.clock.now(), 1.0);
    EXPECT_FALSE(std::filesystem::exists("3dsjpglist.txt"));   // debug outputs are off by default
    closeHeadlessGl(gl);
}
