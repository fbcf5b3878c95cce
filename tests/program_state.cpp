/*
 * Undoes what one test leaves in the program's global records before the next begins, through a
 * listener registered during static initialisation.
 */
#include "program_state.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/audio.h"
#include "platform/platform_state.h"
#include "screensaver/screensaver.h"
#include "shell/demo_state.h"
#include "shell/vec_random.h"
#include "show/effect.h"
#include "timing/frame_driver.h"
#include "timing/music.h"

namespace {
// Read at static initialisation, before a test body can change the working folder.
const std::filesystem::path startFolder = std::filesystem::current_path();
}

void resetProgramState()
{
    std::filesystem::current_path(startFolder);
    stopMusic();
    closeAudioDevice();
    demoState = DemoState{};
    platformState = PlatformState{};
    screensaver::saverState = screensaver::ScreensaverState{};
    seedRandom(1);
    frameMusic = defaultMusicSource();
}

namespace {
class ResetBeforeEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { resetProgramState(); }
};

// The flag exists so that its initialiser runs; the runner takes ownership of the appended
// listener and deletes it.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return true;
}();
}
