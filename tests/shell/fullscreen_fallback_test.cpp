// The fullscreen path as a user meets it on an X display without an 800 x 600
// mode (the suite's Xvfb screen is 1024 x 768): the demo asks "Orv GL ;-)"
// whether to use a window; Yes runs the show in a window, No says "Program
// Will Now Close." in an "ERROR" box and ends. The boxes are answered with real
// keys (xdotool); without a display or xdotool the test is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "tests/child_process.h"

extern char** environ;

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The id of the top-level window with this exact title, or "" (xdotool cannot
// match the UTF-8 titles SDL's message boxes carry, so the tree is read).
std::string windowTitled(const std::string& title)
{
    const std::string command = "xwininfo -root -tree | grep -F '\"" + title + "\"' | awk '{print $1}' | head -n 1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    pclose(pipe);
    std::string id = read ? buffer : "";
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

std::string waitForWindow(const std::string& title, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::string id = windowTitled(title);
        if (!id.empty() || std::chrono::steady_clock::now() > end) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Points into the box (no window manager gives it the focus) and presses a real key.
bool pressIn(const std::string& window, const char* key)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!run("xdotool mousemove --window " + window + " 30 30 >/dev/null 2>&1")) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return run(std::string("xdotool key ") + key + " >/dev/null 2>&1");
}

// The demo fullscreen (its default) on the X display itself, music off, no setup dialog.
pid_t startFullscreenDemo(const std::string& errPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, kDataDir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {kDemo.c_str(), "--no-dialog", "--no-music", nullptr};
    std::string videoDriver = "SDL_VIDEODRIVER=x11";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(*e);
    env.push_back(videoDriver.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, kDemo.c_str(), &actions, nullptr, const_cast<char**>(argv), env.data()) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}


// The show's window took the keyboard focus when it was raised; with no window
// manager the focus stays lost after it closed. Give it back to the pointer, as
// the display had it, so that later tests' keys reach their windows.
void givePointerTheFocus()
{
    if (Display* display = XOpenDisplay(nullptr)) {
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XCloseDisplay(display);
    }
}

int windowWidth(const std::string& window)
{
    const std::string command = "xwininfo -id " + window + " | awk '/Width:/ {print $2}'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int width = -1;
    if (std::fscanf(pipe, "%d", &width) != 1) width = -1;
    pclose(pipe);
    return width;
}
}

// One test, so that no two boxes compete for the pointer and the keyboard.
TEST(FullscreenFallback, YesRunsTheShowInAWindowAndNoClosesTheProgram)
{
    if (!std::getenv("DISPLAY") || !run("command -v xdotool >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1"))
        GTEST_SKIP() << "needs an X display, xdotool and xwininfo";
    const std::string errPath = testing::TempDir() + "fullscreen_fallback_test.log";

    // No: the program says it will close, and ends (code 1: it did not run the show) once that box is answered.
    const pid_t refusing = startFullscreenDemo(errPath);
    ASSERT_GT(refusing, 0);
    const std::string question = waitForWindow("Orv GL ;-)", std::chrono::seconds(30));
    ASSERT_FALSE(question.empty()) << "no fullscreen question";
    EXPECT_TRUE(pressIn(question, "Escape"));
    const std::string closing = waitForWindow("ERROR", std::chrono::seconds(10));
    EXPECT_FALSE(closing.empty()) << "no closing box";
    EXPECT_TRUE(windowTitled("  = Tolmire Orv 2006 = ").empty()) << "the show window opened after No";
    if (!closing.empty()) {
        EXPECT_TRUE(pressIn(closing, "Return"));
    }
    int status = waitOrKill(refusing, std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "did not end after No";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // Yes: the show runs in an 800 x 600 window until asked to end.
    const pid_t accepting = startFullscreenDemo(errPath);
    ASSERT_GT(accepting, 0);
    const std::string again = waitForWindow("Orv GL ;-)", std::chrono::seconds(30));
    ASSERT_FALSE(again.empty()) << "no fullscreen question";
    EXPECT_TRUE(pressIn(again, "Return"));
    const std::string show = waitForWindow("  = Tolmire Orv 2006 = ", std::chrono::seconds(30));
    EXPECT_FALSE(show.empty()) << "no show window after Yes";
    if (!show.empty()) {
        EXPECT_EQ(windowWidth(show), 800);
    }
    const bool running = waitForExit(accepting, std::chrono::seconds(2)) == -1;
    EXPECT_TRUE(running) << "the show did not run";
    kill(accepting, SIGTERM);
    status = waitOrKill(accepting, std::chrono::seconds(60));
    givePointerTheFocus();
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
