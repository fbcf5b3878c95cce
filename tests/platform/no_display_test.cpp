// Both programs started where no display answers (DISPLAY names a server that
// does not exist, no SDL_VIDEODRIVER): SDL would fall back to its offscreen
// driver and run the show where nobody sees it, the screensaver forever. They
// must end at once with the window failure message instead, and say it failed
// (exit code 1).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

extern char** environ;

namespace {

struct Outcome {
    bool ended = false;
    int status = 0;
    std::string err;
};

// Runs the program in `folder` with the environment changed by `changes`
// ("NAME=value" sets NAME, "NAME" alone removes it).
Outcome runWith(const std::string& program, std::vector<std::string> args, const std::string& folder,
                const std::vector<std::string>& changes)
{
    // One file per test process: CTest runs the tests of this file side by side.
    const std::string errPath = testing::TempDir() + "no_display_stderr_" + std::to_string(getpid()) + ".txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || entry.rfind(change.substr(0, change.find('=')) + "=", 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos) env.push_back(change);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome outcome;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return outcome;
    outcome.status = waitForExit(pid, std::chrono::seconds(20));
    outcome.ended = outcome.status != -1;
    if (!outcome.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    return outcome;
}

// DISPLAY names a server that does not exist; no SDL_VIDEODRIVER, no Wayland.
Outcome runWithoutDisplay(const std::string& program, std::vector<std::string> args, const std::string& folder)
{
    return runWith(program, std::move(args), folder, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY=:4321"});
}

}  // namespace

TEST(NoDisplay, BothProgramsEndWithTheWindowFailureMessage)
{
    ASSERT_NE(access("/tmp/.X11-unix/X4321", F_OK), 0) << "an X server listens on :4321";
    const std::string build = TOLMIRE_BINARY_DIR;
    struct Case {
        std::string program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {build + "/demo", {"--no-dialog", "--windowed", "--no-music", "--batch"}},
        {build + "/screensaver", {"--windowed", "--batch"}},
    };
    for (const Case& c : cases) {
        const Outcome run = runWithoutDisplay(c.program, c.args, build + "/data");
        ASSERT_TRUE(run.ended) << c.program << " still running after 20 s:\n" << run.err;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << c.program << "\n" << run.err;
        EXPECT_NE(run.err.find("no display to open a window on (DISPLAY is \":4321\")\n"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("ERROR: Failed To Register The Window Class.\n"), std::string::npos) << run.err;
    }
}

// A display, but no OpenGL library SDL can load: the window cannot be made.
// The message box says so (on stderr in batch mode) and the exit code says it
// failed; as an xscreensaver hack on a window that is there, the same.
TEST(NoDisplay, AWindowThatCannotBeMadeEndsWithItsMessageAndCode1)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display";
    const std::string build = TOLMIRE_BINARY_DIR;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {build + "/demo", {"--no-dialog", "--windowed", "--no-music", "--batch"}, "ERROR: Window Creation Error.\n"},
        {build + "/screensaver", {"--windowed", "--batch"}, "ERROR: Window Creation Error.\n"},
        {build + "/screensaver", {"-root", "--batch"}, "ERROR: Can't Create A GL Rendering Context.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        const Outcome run = runWith(c.program, c.args, build + "/data",
                                    {"SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW",
                                     "SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1"});
        ASSERT_TRUE(run.ended) << "still running after 20 s:\n" << run.err;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << "wait status " << run.status << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}
