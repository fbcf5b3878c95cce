// The real screensaver on a Wayland compositor (weston inside a private Xvfb):
// there the pointer is known only relative to the window, and the compositor
// reports it when the window appears under it. A resting pointer must not end
// the screensaver; a real move must.
#include <gtest/gtest.h>

#include <thread>

#include <sys/wait.h>

#include "tests/child_process.h"
#include "tests/desktop_session.h"

namespace {
const std::string kSaver = std::string(TOLMIRE_BINARY_DIR) + "/screensaver";

struct SaverOnWayland : ::testing::Test {
    DesktopSession desktop;
    void SetUp() override
    {
        if (!startDesktop(desktop, 1024, 768, true)) GTEST_SKIP() << "needs Xvfb and weston";
    }
    void TearDown() override { stopDesktop(desktop); }
};
}

TEST_F(SaverOnWayland, RestingPointerKeepsItRunningAndARealMoveEndsIt)
{
    for (const char* shape : {"--fullscreen", "--windowed"}) {
        ASSERT_TRUE(runOnDesktop(desktop, "xdotool mousemove 512 384"));   // over where the window appears
        const std::string log = desktop.runtimeDir + "/saver.log";
        std::vector<std::string> arguments{"--batch"};
        if (std::string(shape) == "--windowed") arguments.push_back(shape);
        const pid_t pid = startProgram(desktop, true, kSaver, arguments, "", log);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << shape << ": ended with the pointer resting";
        // weston may report the pointer only on its first move after the window
        // appeared: that first report is the reference, the next one a move.
        runOnDesktop(desktop, "xdotool mousemove_relative 2 0");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        runOnDesktop(desktop, "xdotool mousemove_relative 2 0");
        status = waitOrKill(pid, std::chrono::seconds(5));
        ASSERT_NE(status, -1) << shape << ": a real move should end it";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shape;
    }
}
