// The demo on the screens of one private Xvfb server: DISPLAY ":N.S" puts the
// window on screen S; a screen smaller than the window gets it shrunk to fit in
// proportion; fullscreen takes the named screen's own 800 x 600; an 8-bit
// screen (no GL visual) ends with the window error and its reason. Skipped
// without Xvfb or xwininfo.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/child_process.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

// An Xvfb server with four screens; its display number once it is up.
struct ScreensServer {
    pid_t pid = -1;
    std::string display;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = startChild({{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-screen", "1",
                           "640x480x24", "-screen", "2", "800x600x24", "-screen", "3", "640x480x8", "-nolisten", "tcp",
                           "-noreset"},
                          {}, "", "/dev/null", "/dev/null", "/dev/null"});
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = pid > 0 ? read(fds[0], number, sizeof number - 1) : 0;
        close(fds[0]);
        if (got <= 0) return false;
        display = ":" + std::string(number, number + std::strcspn(number, "\n"));
        return true;
    }
    ~ScreensServer() { killIfRunning(pid); }
};

struct Placement {
    bool found = false;
    int width = 0, height = 0, x = 0, y = 0;
};

// The show's window on one screen, as xwininfo lists it ("WxH+X+Y").
Placement windowOn(const std::string& screen)
{
    const CommandRun run = runCommand("timeout 10 xwininfo -display " + screen + " -root -tree");
    std::smatch match;
    static const std::regex line("Tolmire Orv 2006 = \"[^\\n]*\\)  ([0-9]+)x([0-9]+)\\+(-?[0-9]+)\\+(-?[0-9]+)");
    Placement p;
    if (!std::regex_search(run.out, match, line)) return p;
    p.found = true;
    p.width = std::stoi(match[1]);
    p.height = std::stoi(match[2]);
    p.x = std::stoi(match[3]);
    p.y = std::stoi(match[4]);
    return p;
}

Placement waitForWindow(const std::string& screen, pid_t pid)
{
    Placement p;
    for (int i = 0; i < 200 && !(p = windowOn(screen)).found; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return p;
}

pid_t startDemo(const std::string& display, const char* mode, const std::string& log)
{
    return startChild({{kDemo, "--no-dialog", mode, "--no-music", "--batch"},
                       {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY"}, kDataDir, "/dev/null", log, log});
}

class Screens : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v Xvfb >/dev/null && command -v xwininfo >/dev/null") != 0)
            GTEST_SKIP() << "needs Xvfb and xwininfo";
        ASSERT_TRUE(server.start());
    }
    ScreensServer server;
    const std::string log = testing::TempDir() + "screens_log.txt";
};
}

TEST_F(Screens, TheWindowOpensOnTheNamedScreenAndFitsASmallOne)
{
    const pid_t pid = startDemo(server.display + ".1", "--windowed", log);
    ASSERT_GT(pid, 0);
    const Placement p = waitForWindow(server.display + ".1", pid);
    const Placement elsewhere = windowOn(server.display + ".0");
    killIfRunning(pid);
    ASSERT_TRUE(p.found) << "no window on screen 1 (on screen 0: " << elsewhere.found << ")\n" << readFile(log);
    EXPECT_FALSE(elsewhere.found);
    // 640 x 480 with the window at (50, 50) and no frame: 573 x 430 at most, 4:3.
    EXPECT_LE(p.x + p.width, 640);
    EXPECT_LE(p.y + p.height, 480);
    EXPECT_GE(p.width, 560) << "shrunk further than the screen needs";
    EXPECT_NEAR(p.width * 3, p.height * 4, 4) << p.width << " x " << p.height;
}

TEST_F(Screens, FullscreenTakesTheNamedScreensOwnMode)
{
    const pid_t pid = startDemo(server.display + ".2", "--fullscreen", log);
    ASSERT_GT(pid, 0);
    const Placement p = waitForWindow(server.display + ".2", pid);
    killIfRunning(pid);
    ASSERT_TRUE(p.found) << readFile(log);
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
    EXPECT_EQ(readFile(log).find("Orv GL"), std::string::npos) << "the fullscreen mode was refused:\n" << readFile(log);
}

TEST_F(Screens, AnEightBitScreenSaysWhyNoWindowOpens)
{
    const pid_t pid = startDemo(server.display + ".3", "--windowed", log);
    ASSERT_GT(pid, 0);
    const int status = waitOrKill(pid, std::chrono::seconds(20));
    ASSERT_NE(status, -1) << readFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << readFile(log);
    EXPECT_NE(readFile(log).find("ERROR: Window Creation Error.\n\n"), std::string::npos) << readFile(log);
    EXPECT_NE(readFile(log).find("8-bit colour"), std::string::npos) << readFile(log);
}
