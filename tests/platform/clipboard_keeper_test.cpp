// The clipboard helper (demo-clipboard) on a private Xvfb: clients that ask
// for the text and destroy their window at once (its answer then fails with
// BadWindow) must not end it; the text stays pasteable afterwards. Skipped
// without Xvfb or xclip.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>

#include "tests/child_process.h"
#include "tests/desktop_session.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>

namespace {
const std::string kHelper = std::string(TOLMIRE_BINARY_DIR) + "/demo-clipboard";

// Asks for the clipboard's text into a new window and destroys it at once.
void askAndVanish(const std::string& display)
{
    Display* client = XOpenDisplay(display.c_str());
    ASSERT_NE(client, nullptr);
    const Window window = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(client, XInternAtom(client, "CLIPBOARD", False), XInternAtom(client, "UTF8_STRING", False),
                      XInternAtom(client, "VANISHING_REPLY", False), window, CurrentTime);
    XDestroyWindow(client, window);
    XSync(client, False);
    XCloseDisplay(client);
}
}

TEST(ClipboardKeeper, ClientsThatVanishBeforeTheirAnswerDoNotEndIt)
{
    if (std::system("command -v Xvfb >/dev/null && command -v xclip >/dev/null") != 0)
        GTEST_SKIP() << "needs Xvfb and xclip";
    DesktopSession desktop;
    if (!startDesktop(desktop, 320, 240, false)) {
        stopDesktop(desktop);
        FAIL() << "no Xvfb";
    }
    const std::string text = "camera 1.5 2.25 -3\n";
    const std::string input = testing::TempDir() + "keeper_in.txt";
    const std::string out = testing::TempDir() + "keeper_out.txt";
    std::ofstream(input) << text;
    const std::string err = testing::TempDir() + "keeper_err.txt";
    const pid_t helper = startChild({{kHelper}, {"DISPLAY=" + desktop.display}, "", input, out, err});
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 100 && readFile(out) != "owned\n"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readFile(out), "owned\n");

    for (int i = 0; i < 4; ++i) askAndVanish(desktop.display);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the answers fail meanwhile
    int status = 0;
    EXPECT_EQ(waitpid(helper, &status, WNOHANG), 0) << "the helper ended (status " << status << ")\n" << readFile(err);
    const CommandRun paste = runCommand("DISPLAY=" + desktop.display + " timeout 10 xclip -o -selection clipboard");
    EXPECT_EQ(paste.out, text) << paste.err;

    killIfRunning(helper);
    stopDesktop(desktop);
}
