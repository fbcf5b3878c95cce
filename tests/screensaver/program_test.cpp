// Runs the real screensaver on a private Xvfb server (so its keys and mouse
// moves cannot disturb other X tests running at the same time): a key press,
// a one-pixel mouse move or any move made through XTEST ends it with code 0,
// clicks do not; as a hack it
// draws into a window another client made and ends on SIGTERM.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/child_process.h"
#include "tests/desktop_session.h"

extern char** environ;

namespace {
const std::string kSaver = std::string(TOLMIRE_BINARY_DIR) + "/screensaver";
std::string displayName;   // ":N" of the private server

// Starts Xvfb on a free display number (it writes the number to a pipe); -1 on failure.
pid_t startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves, and a
    // screensaver started in that moment cannot connect.
    const char* argv[] = {"Xvfb",   "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp",     "-noreset", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    close(fds[1]);
    char number[16] = {};
    const ssize_t got = pid > 0 ? read(fds[0], number, sizeof number - 1) : 0;
    close(fds[0]);
    if (got <= 0) return -1;
    displayName = ":" + std::string(number, number + std::strcspn(number, "\n"));
    return pid;
}

// The child gets the X display: CTest's offscreen driver would hide it from X.
// Its stderr goes to `errorFile` when one is named; `extraEnv` adds variables.
pid_t startSaver(std::initializer_list<const char*> args, const std::string& errorFile = {},
                 const std::vector<std::string>& extraEnv = {})
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SDL_VIDEODRIVER=", 0) != 0 && std::string(*e).rfind("XSCREENSAVER_WINDOW=", 0) != 0 &&
            std::string(*e).rfind("DISPLAY=", 0) != 0)
            env.push_back(*e);
    env.push_back("DISPLAY=" + displayName);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(kSaver.c_str())};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, kSaver.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Every X tool call is bounded: without a window manager a "--sync" wait can otherwise last forever.
bool run(const std::string& command)
{
    return std::system(("DISPLAY=" + displayName + " timeout 10 " + command).c_str()) == 0;
}

// Waits until the screensaver's window is mapped (xdotool finds it by class).
bool waitForSaverWindow()
{
    for (int i = 0; i < 100; ++i) {
        if (run("xdotool search --onlyvisible --class screensaver >/dev/null 2>&1")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct SaverProgram : ::testing::Test {
    pid_t xvfb = -1;
    void SetUp() override
    {
        xvfb = startXvfb();
        if (xvfb <= 0) GTEST_SKIP() << "needs Xvfb";
    }
    void TearDown() override
    {
        if (xvfb <= 0) return;
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
};
}

TEST_F(SaverProgram, KeyAndMouseEndItButClicksDoNot)
{
    struct Case { const char* name; const char* action; bool ends; };
    const Case cases[] = {
        {"key", "xdotool search --onlyvisible --class screensaver windowfocus --sync key q", true},
        {"one-pixel move", "xdotool mousemove_relative 1 0", true},
        // XTEST's absolute moves (remote desktops, input sharing) send no XInput2 raw motion.
        {"move out of the window through XTEST", "xdotool mousemove 900 700", true},
        {"click", "xdotool click 1", false},
    };
    for (const Case& c : cases) {
        // The key case's release may reach no window (the screensaver ends on the
        // press), and a key left down repeats into the next screensaver.
        ASSERT_TRUE(resetInput(displayName, 400, 300)) << c.name;
        const pid_t pid = startSaver({"--windowed", "--batch"});
        ASSERT_GT(pid, 0);
        if (!waitForSaverWindow()) {
            int status = 0;
            const bool ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            FAIL() << c.name << ": the screensaver's window never appeared"
                   << (ended ? " (it ended by itself, status " + std::to_string(status) + ")" : "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run(c.action);
        const int status = waitOrKill(pid, std::chrono::seconds(c.ends ? 10 : 2));
        if (c.ends) {
            ASSERT_NE(status, -1) << c.name << " should end the screensaver";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        } else {
            EXPECT_EQ(status, -1) << c.name << " should not end the screensaver";
        }
    }
}

TEST_F(SaverProgram, HackDrawsIntoAnotherClientsWindowAndEndsOnSigterm)
{
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 320, 240, 0, 0,
                                            WhitePixel(display, DefaultScreen(display)));
    XSelectInput(display, host, ButtonPressMask | KeyPressMask | ExposureMask);   // as xscreensaver does
    XMapWindow(display, host);
    XSync(display, False);

    const std::string id = std::to_string(host);
    const pid_t pid = startSaver({"-window-id", id.c_str()});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    XImage* image = XGetImage(display, host, 0, 0, 320, 240, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int black = 0, white = 0, coloured = 0;
    for (int y = 0; y < 240; y += 4)
        for (int x = 0; x < 320; x += 4) {
            const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
            if (p == 0) ++black;
            else if (p == 0xFFFFFF) ++white;
            else ++coloured;
        }
    XDestroyImage(image);
    EXPECT_EQ(white, 0) << "the whole window is drawn over";
    EXPECT_GT(black, 0);
    EXPECT_GT(coloured, 0);

    kill(pid, SIGTERM);
    const int status = waitOrKill(pid, std::chrono::seconds(10));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    XWindowAttributes attributes;
    EXPECT_NE(XGetWindowAttributes(display, host, &attributes), 0) << "the host's window survives";
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

// xscreensaver's preview destroys the hack's window on every key press and
// sends SIGTERM just after; the window may also simply go away. Either way the
// hack ends by itself with code 0 and prints no X error.
TEST_F(SaverProgram, HackWhoseWindowIsDestroyedEndsQuietly)
{
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    char folder[] = "/tmp/saver_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/stderr";
    for (const bool sigterm : {true, false}) {
        SCOPED_TRACE(sigterm ? "destroyed, then SIGTERM" : "destroyed only");
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 320, 240, 0, 0,
                                                WhitePixel(display, DefaultScreen(display)));
        XMapWindow(display, host);
        XSync(display, False);
        const std::string id = std::to_string(host);
        const pid_t pid = startSaver({"-window-id", id.c_str()}, errors);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));   // drawing by now
        XDestroyWindow(display, host);
        XSync(display, False);
        if (sigterm) kill(pid, SIGTERM);
        const int status = waitOrKill(pid, std::chrono::seconds(10));
        ASSERT_NE(status, -1) << "still running after its window was destroyed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(readFile(errors), "");
    }
    XCloseDisplay(display);
    std::remove(errors.c_str());
    rmdir(folder);
}

// The host may take its window away before the hack has begun: an id of a
// window that is gone (given as -window-id or in XSCREENSAVER_WINDOW), or a
// window destroyed at the last moment, as SDL is handed it (after every check
// the hack makes; tests/screensaver/host_window_thief.c). SDL then read
// attributes the server never sent and crashed. The hack ends quietly, code 0.
TEST_F(SaverProgram, HackWhoseWindowIsGoneBeforeItBeginsEndsQuietly)
{
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    char folder[] = "/tmp/saver_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/stderr";
    enum class Gone { Before, AsSdlGetsIt };
    struct Case { const char* name; Gone gone; bool inEnvironment; };
    const Case cases[] = {
        {"-window-id of a destroyed window", Gone::Before, false},
        {"XSCREENSAVER_WINDOW of a destroyed window", Gone::Before, true},
        {"destroyed as SDL is handed it", Gone::AsSdlGetsIt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 320, 240, 0, 0,
                                                WhitePixel(display, DefaultScreen(display)));
        XMapWindow(display, host);
        if (c.gone == Gone::Before) XDestroyWindow(display, host);
        XSync(display, False);
        const std::string id = std::to_string(host);
        std::vector<std::string> env;
        if (c.inEnvironment) env.push_back("XSCREENSAVER_WINDOW=" + id);
        if (c.gone == Gone::AsSdlGetsIt) env.push_back(std::string("LD_PRELOAD=") + HOST_WINDOW_THIEF);
        const pid_t pid = c.inEnvironment ? startSaver({"-root"}, errors, env)
                                          : startSaver({"-window-id", id.c_str()}, errors, env);
        ASSERT_GT(pid, 0);
        const int status = waitOrKill(pid, std::chrono::seconds(10));
        ASSERT_NE(status, -1) << "still running 10 s after its window was gone";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << (WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")" : "");
        EXPECT_EQ(readFile(errors), "");
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes;
        EXPECT_EQ(XGetWindowAttributes(display, host, &attributes), 0) << "the window was not destroyed";
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
    std::remove(errors.c_str());
    rmdir(folder);
}

// Installed, the program is tolmire-screensaver: its messages start with the
// name it was started by, as the show's do.
TEST(SaverMessages, StartWithTheNameItWasStartedBy)
{
    char folder[] = "/tmp/saver_name_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/tolmire-screensaver";
    ASSERT_EQ(symlink(kSaver.c_str(), link.c_str()), 0);
    const CommandRun run = runCommand("'" + link + "' --no-such-option");
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err.rfind("tolmire-screensaver: unknown option: --no-such-option\nusage: ", 0), 0u) << run.err;
    std::remove(link.c_str());
    rmdir(folder);
}
