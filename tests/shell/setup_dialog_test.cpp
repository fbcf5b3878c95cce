// The setup dialog as a user meets it on an X display (the test suite runs
// under Xvfb; without a display or xdotool these tests are skipped).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/child_process.h"

extern char** environ;

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Waits for the dialog of process `pid` to show, points at it (no window
// manager gives it the focus) and presses the key.
bool pressInDialog(pid_t pid, const char* key)
{
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name 'Tolmire  \\. Orv 2006'";
    for (int attempt = 0; attempt < 200 && !run(search + " >/dev/null 2>&1"); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // let it settle after mapping
    if (!run(search + " mousemove --window %1 30 30 >/dev/null 2>&1")) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return run("xdotool key " + std::string(key) + " >/dev/null 2>&1");   // a real key, not a sent event
}

pid_t startDemo()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, kDataDir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {kDemo.c_str(), "--windowed", "--no-music", nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, kDemo.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}

// One test, so that no two dialogs compete for the pointer and the keyboard.
TEST(SetupDialog, EscapeQuitsBeforeAnyWindowAndEnterRunsTheShow)
{
    if (!std::getenv("DISPLAY") || !run("command -v xdotool >/dev/null 2>&1"))
        GTEST_SKIP() << "needs an X display and xdotool";

    const pid_t quitting = startDemo();
    ASSERT_GT(quitting, 0);
    EXPECT_TRUE(pressInDialog(quitting, "Escape"));
    int status = waitOrKill(quitting, std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "the dialog did not quit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const pid_t running = startDemo();
    ASSERT_GT(running, 0);
    EXPECT_TRUE(pressInDialog(running, "Return"));
    const bool started = waitForExit(running, std::chrono::seconds(4)) == -1;   // the show runs until asked to end
    EXPECT_TRUE(started) << "the show did not start";
    if (!started) return;
    kill(running, SIGTERM);
    status = waitOrKill(running, std::chrono::seconds(60));
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
