// SIGTERM, SIGINT and SIGHUP end the real demo cleanly while it waits for the
// user: in the setup dialog and in a question box (the suite's Xvfb screen has
// no 800 x 600 mode, so --fullscreen asks whether to use a window instead).
// Skipped without an X display or xdotool.
// And a signal ends it even when its X server does not answer: on a private
// Xvfb that the test stops (SIGSTOP), one signal ends the demo within the
// clean end's time limit, a second one at once. A capture cut short by a
// second signal leaves no temporary file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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

namespace {
struct StoppedServerCase {
    const char* what;
    bool secondSignal;
    std::chrono::milliseconds bound;   // from the first signal to the end
    const char* line;                  // what the demo says on stderr
};
}

TEST(DemoTermination, SignalsEndTheDemoWhenItsXServerIsStopped)
{
    if (!run("command -v Xvfb") || !run("command -v xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    using namespace std::chrono;
    const StoppedServerCase cases[] = {
        // the clean end's limit is 10 s; the rest is room for a loaded machine
        {"one SIGTERM", false, milliseconds(14000), "not ended 10 s after the signal: ending at once"},
        {"SIGTERM, then SIGINT", true, milliseconds(2500), "a second signal: ending at once"},
    };
    const std::string log = testing::TempDir() + "stopped_server_log.txt";
    for (const StoppedServerCase& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopSession desktop;
        if (!startDesktop(desktop, 1024, 768, false)) {
            stopDesktop(desktop);
            FAIL() << "no Xvfb";
        }
        const pid_t pid = startProgram(desktop, false, kDemo, {"--no-dialog", "--windowed", "--no-music"}, kDataDir, log);
        ASSERT_GT(pid, 0);
        const bool shown = runOnDesktop(desktop, "xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                                                     " --name Tolmire >/dev/null");
        if (!shown) {
            waitOrKill(pid, milliseconds(0));
            stopDesktop(desktop);
            FAIL() << "no window\n" << readFile(log);
        }
        std::this_thread::sleep_for(milliseconds(500));   // frames going
        kill(desktop.xvfb, SIGSTOP);
        const auto start = steady_clock::now();
        kill(pid, SIGTERM);
        if (c.secondSignal) {
            std::this_thread::sleep_for(milliseconds(300));
            kill(pid, SIGINT);
        }
        const int status = waitOrKill(pid, c.bound);
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
        kill(desktop.xvfb, SIGCONT);
        stopDesktop(desktop);
        ASSERT_NE(status, -1) << "still running " << c.bound.count() << " ms after the signal\n" << readFile(log);
        std::printf("%s: ended %lld ms after the first signal\n", c.what, static_cast<long long>(took.count()));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended as the first signal ends a program";
        EXPECT_NE(readFile(log).find(c.line), std::string::npos) << readFile(log);
    }
}

TEST(DemoTermination, ASecondSignalDuringACaptureLeavesNoTemporaryFile)
{
    if (!run("command -v ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / ("forced_capture_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string err = (folder / "err.txt").string();
    const fs::path video = folder / "out" / "show.mp4";
    fs::create_directories(video.parent_path());
    // One process: parts of their own end when it does, but after it.
    const pid_t pid = startChild({{kDemo, "--capture", video.string(), "--from", "0", "--to", "60", "--jobs", "1"},
                                  {"SDL_VIDEODRIVER=offscreen"}, kDataDir, "/dev/null", "/dev/null", err});
    ASSERT_GT(pid, 0);
    const auto begun = [&] { return !fs::is_empty(video.parent_path()); };   // the temporary file is there
    for (int i = 0; i < 400 && !begun(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(begun()) << readFile(err);
    std::this_thread::sleep_for(std::chrono::seconds(1));   // past the output checks: frames are being written
    kill(pid, SIGTERM);   // two kinds: two of one kind sent at once may arrive as one
    kill(pid, SIGINT);
    const int status = waitOrKill(pid, std::chrono::seconds(10));
    ASSERT_NE(status, -1) << readFile(err);
    EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT)) << readFile(err);
    // No video and no temporary file (dot names with a random ending); the parts
    // folder may stay with its settings note and whole segments, to be taken up again.
    EXPECT_FALSE(fs::exists(video)) << readFile(err);
    std::string left;
    for (const auto& entry : fs::recursive_directory_iterator(video.parent_path()))
        if (!entry.is_directory() && entry.path().filename().string().front() == '.')
            left += entry.path().filename().string() + " ";
    EXPECT_EQ(left, "") << readFile(err);
    fs::remove_all(folder);
}
