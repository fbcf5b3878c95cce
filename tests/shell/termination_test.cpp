// SIGTERM, SIGINT and SIGHUP end the real demo cleanly while it waits for the
// user: in the setup dialog and in a question box (the suite's Xvfb screen has
// no 800 x 600 mode, so --fullscreen asks whether to use a window instead).
// Skipped without an X display or xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>

#include "tests/child_process.h"
#include "tests/desktop_session.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct WaitingCase {
    const char* what;
    std::vector<std::string> args;
    const char* windowName;   // what the demo waits in
    int signal;
};
}

TEST(DemoTermination, SignalsEndTheDemoCleanlyWhileItWaitsForTheUser)
{
    if (!std::getenv("DISPLAY") || !run("command -v xdotool")) GTEST_SKIP() << "needs an X display and xdotool";
    const WaitingCase cases[] = {
        {"setup dialog, SIGTERM", {"--windowed", "--no-music"}, "'Tolmire  \\. Orv 2006'", SIGTERM},
        {"windowed-fallback question, SIGTERM", {"--no-dialog", "--fullscreen", "--no-music"}, "'Orv GL'", SIGTERM},
        {"windowed-fallback question, SIGHUP", {"--no-dialog", "--fullscreen", "--no-music"}, "'Orv GL'", SIGHUP},
        {"setup dialog, SIGINT", {"--windowed", "--no-music"}, "'Tolmire  \\. Orv 2006'", SIGINT},
    };
    const std::string err = testing::TempDir() + "termination_err.txt";
    for (const WaitingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(resetInput(std::getenv("DISPLAY")));
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), kDemo);
        const pid_t pid = startChild({argv, {"SDL_VIDEODRIVER=x11"}, kDataDir, "/dev/null", "/dev/null", err});
        ASSERT_GT(pid, 0);
        const std::string search =
            "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name " + std::string(c.windowName);
        bool shown = false;
        for (int attempt = 0; attempt < 400 && !shown; ++attempt) {
            shown = run(search);
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!shown) waitOrKill(pid, std::chrono::milliseconds(0));
        ASSERT_TRUE(shown) << readFile(err);
        kill(pid, c.signal);
        const int status = waitOrKill(pid, std::chrono::seconds(10));
        ASSERT_NE(status, -1) << "still waiting after the signal";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, without cleaning up";
        EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(err);
    }
}
