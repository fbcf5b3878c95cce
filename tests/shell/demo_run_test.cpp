// Starts the demo for real: the program under SDL's offscreen driver, and the
// whole entry in a child of this test with keys and clicks fed into its queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/headless_gl.h"
#include "shell/demo_main.h"
#include "shell/demo_state.h"
#include "tests/child_process.h"

extern char** environ;

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

void pushMouseButton(Uint8 button)
{
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}

void pushKey(SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Runs inside the death-test child.
[[noreturn]] void runDemoWithClickAndEscape()
{
    dup2(fileno(stderr), fileno(stdout));   // let the death test see stdout
    if (chdir(kDataDir.c_str()) != 0) std::exit(3);
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    pushMouseButton(SDL_BUTTON_MIDDLE);
    pushKey(SDLK_ESCAPE);
    const char* argv[] = {"demo", "--no-dialog", "--windowed", "--no-music", "--batch"};
    runDemo(5, argv);
    std::exit(4);   // the fade-out ends the process before the entry returns
}
}

// The program as a new user starts it without a screen: it runs frames until
// it is asked to end (as by Ctrl+C or a session end), then closes with code 0.
TEST(DemoProgram, StartsRunsAndEndsCleanlyWhenAskedToClose)
{
    const std::string log = testing::TempDir() + "demo_run_test.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, kDataDir.c_str());
    const char* argv[] = {kDemo.c_str(), "--no-dialog", "--windowed", "--no-music", "--batch", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kDemo.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Still running after its start-up: it is driving frames.
    const int early = waitForExit(pid, std::chrono::seconds(3));
    EXPECT_EQ(early, -1) << "ended early:\n" << readFile(log);
    if (early != -1) return;
    kill(pid, SIGTERM);
    const int status = waitForExit(pid, std::chrono::seconds(60));
    if (status == -1) kill(pid, SIGKILL);
    ASSERT_NE(status, -1) << "did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal:\n" << readFile(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(log);
}

TEST(DemoProgram, UnknownOptionEndsWithCodeTwo)
{
    const std::string command = kDemo + " --no-such-option 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// Middle click, then Escape: the fade-out ends the program with exit code 0
// and the capture text on stdout.
TEST(DemoProgramDeathTest, EscapeFadesOutAndPrintsTheCaptureText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runDemoWithClickAndEscape(),
        ::testing::ExitedWithCode(0), "Cam :0\\.,0\\.,0\\.  \nPnt :0\\.,0\\.,0\\.  \n \n");
}

namespace {
// Runs inside the death-test child: the message loop on a headless window that
// is (or is not) minimised, closed after 300 ms; prints how many frames ran.
[[noreturn]] void runLoopFor300Ms(bool minimised)
{
    HeadlessGl gl;
    if (!openHeadlessGl(64, 64, gl)) std::exit(3);
    demoState.fullscreen = false;
    demoState.musicEnabled = false;
    demoState.deviceContext = gl.window;
    demoState.clock.reset();   // the frames start at show time 0, far from its end
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);   // the window's own start-up events
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = minimised ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&event);
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    runMessageLoop();
    closer.join();
    std::fprintf(stderr, "frames driven: %d\n", demoState.frameCount);
    std::exit(0);
}
}

// While the window is minimised the loop only waits: no frame is driven.
TEST(DemoProgramDeathTest, NoFramesWhileTheWindowIsMinimised)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runLoopFor300Ms(true), ::testing::ExitedWithCode(0), "frames driven: 0\n");
    EXPECT_EXIT(runLoopFor300Ms(false), ::testing::ExitedWithCode(0), "frames driven: [1-9][0-9]*\n");
}
