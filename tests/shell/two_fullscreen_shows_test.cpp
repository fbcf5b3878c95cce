// Two fullscreen shows on one X display, the second started while the first
// runs: the second finds the screen already at 800 x 600, yet whichever ends
// last leaves the screen in the mode (and size) it had before the first, and
// the one that ends first leaves the other its 800 x 600; after a show that was
// killed, the next one still puts the desktop's mode back. The test's own Xvfb
// is given an 800 x 600 mode with xrandr (Xvfb offers only its own size);
// without Xvfb or xrandr the test is skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/child_process.h"
#include "tests/desktop_session.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

std::string onDesktop(const DesktopSession& desktop, const std::string& command)
{
    std::string out = runCommand("DISPLAY=" + desktop.display + " timeout 10 " + command).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// "800x600 on 800x600": the output's mode and the screen's size.
std::string screenMode(const DesktopSession& desktop)
{
    return onDesktop(desktop, "xrandr | awk '/\\*/ {mode = $1} /^Screen 0/ {size = $8 \"x\" $10} "
                              "END {sub(\",\", \"\", size); print mode \" on \" size}'");
}

int showWindows(const DesktopSession& desktop)
{
    return std::atoi(onDesktop(desktop, "xwininfo -root -tree | grep -c -F '\"  = Tolmire Orv 2006 = \"'").c_str());
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

pid_t startShow(const DesktopSession& desktop, const std::string& log)
{
    return startProgram(desktop, false, kDemo, {"--fullscreen", "--batch", "--no-music"}, kDataDir, log);
}

bool endShow(pid_t pid)
{
    kill(pid, SIGTERM);
    const int status = waitOrKill(pid, std::chrono::seconds(30));
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}

TEST(TwoFullscreenShows, TheLastToEndPutsBackTheDesktopsMode)
{
    DesktopSession desktop;
    if (!startDesktop(desktop, 1024, 768, false)) GTEST_SKIP() << "needs Xvfb";
    if (!runOnDesktop(desktop, "xrandr --newmode 800x600 40 800 840 968 1056 600 601 605 628 +hsync +vsync") ||
        !runOnDesktop(desktop, "xrandr --addmode screen 800x600")) {
        stopDesktop(desktop);
        GTEST_SKIP() << "needs xrandr and an X server that takes new modes";
    }
    ASSERT_EQ(screenMode(desktop), "1024x768 on 1024x768");
    const std::string logs[] = {std::string(TOLMIRE_BINARY_DIR) + "/two_fullscreen_shows_first.log",
                                std::string(TOLMIRE_BINARY_DIR) + "/two_fullscreen_shows_second.log"};
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        const pid_t first = startShow(desktop, logs[0]);
        ASSERT_GT(first, 0);
        EXPECT_TRUE(waitFor([&] { return showWindows(desktop) == 1 && screenMode(desktop).rfind("800x600", 0) == 0; },
                            std::chrono::seconds(60)));
        const pid_t second = startShow(desktop, logs[1]);
        ASSERT_GT(second, 0);
        EXPECT_TRUE(waitFor([&] { return showWindows(desktop) == 2; }, std::chrono::seconds(60)));
        std::this_thread::sleep_for(std::chrono::seconds(3));   // the second one goes fullscreen
        EXPECT_EQ(waitForExit(second, std::chrono::milliseconds(0)), -1) << "the second show ended";

        EXPECT_TRUE(endShow(firstEndsFirst ? first : second));
        EXPECT_EQ(screenMode(desktop), "800x600 on 800x600") << "taken from the show still running";
        EXPECT_TRUE(endShow(firstEndsFirst ? second : first));
        EXPECT_EQ(screenMode(desktop), "1024x768 on 1024x768");
        killIfRunning(first);
        killIfRunning(second);
    }

    // A killed show leaves the screen switched and its record behind: the
    // next show still knows the desktop's mode and puts it back at its end.
    const pid_t killed = startShow(desktop, logs[0]);
    ASSERT_GT(killed, 0);
    EXPECT_TRUE(waitFor([&] { return screenMode(desktop) == "800x600 on 800x600"; }, std::chrono::seconds(60)));
    kill(killed, SIGKILL);
    waitOrKill(killed, std::chrono::seconds(10));
    ASSERT_TRUE(waitFor([&] { return showWindows(desktop) == 0; }, std::chrono::seconds(10)));
    ASSERT_EQ(screenMode(desktop), "800x600 on 800x600");
    const pid_t next = startShow(desktop, logs[1]);
    ASSERT_GT(next, 0);
    EXPECT_TRUE(waitFor([&] { return showWindows(desktop) == 1; }, std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::seconds(3));   // it goes fullscreen
    EXPECT_TRUE(endShow(next));
    EXPECT_EQ(screenMode(desktop), "1024x768 on 1024x768") << "after a killed show";
    stopDesktop(desktop);
}
