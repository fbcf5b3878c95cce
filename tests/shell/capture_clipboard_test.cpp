// The recorded camera text and the user's clipboard, with the real demo on the
// suite's X display (Xvfb): an empty capture leaves the clipboard alone and
// starts nothing; a recorded text stays pasteable after the demo has ended,
// written in the C number format whatever the locale. Skipped without an X
// display, xclip or xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/child_process.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";
const std::string kHelper = std::string(TOLMIRE_BINARY_DIR) + "/demo-clipboard";
const std::string kDialogName = "'Tolmire  \\. Orv 2006'";

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string output(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

std::string clipboardText() { return output("xclip -o -selection clipboard 2>/dev/null"); }

template <typename Test>
bool waitUntil(Test test, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Another program that owns the clipboard with `text` (xclip serving in the foreground).
pid_t copyWithXclip(const std::string& text)
{
    const std::string file = testing::TempDir() + "clipboard_source.txt";
    std::ofstream(file) << text;
    const pid_t pid = startChild({{"xclip", "-quiet", "-selection", "clipboard"}, {}, "", file, "/dev/null", "/dev/null"});
    if (pid > 0 && !waitUntil([&] { return clipboardText() == text; }, std::chrono::seconds(10))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Running helpers started from this build for this display.
std::vector<pid_t> runningHelpers()
{
    std::vector<pid_t> found;
    const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        char exe[4096] = {};
        if (readlink((dir + "/exe").c_str(), exe, sizeof exe - 1) <= 0 || kHelper != exe) continue;
        const std::string environment = readFile(dir + "/environ");
        if (environment.find(display + '\0') != std::string::npos) found.push_back(pid);
    }
    if (proc) closedir(proc);
    return found;
}

bool helperGone(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto state = stat.rfind(')');
    return stat.empty() || (state != std::string::npos && stat.compare(state, 4, ") Z ") == 0);
}

std::string windowOf(pid_t pid)
{
    const std::string found = output("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

// Points at the window and gives it the keyboard (there is no window manager to
// do it, and a window that had the focus and closed leaves it nowhere), then types.
bool xdotool(const std::string& window, const std::string& actions)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // let it settle after mapping
    if (!run("xdotool mousemove --window " + window + " 100 100 windowfocus " + window)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return run("xdotool " + actions);
}

struct DemoRun {
    pid_t pid = -1;
    std::string out, err;
};

DemoRun startDemo(std::vector<std::string> args, std::vector<std::string> environment)
{
    DemoRun demo;
    demo.out = testing::TempDir() + "capture_clipboard_out.txt";
    demo.err = testing::TempDir() + "capture_clipboard_err.txt";
    args.insert(args.begin(), kDemo);
    environment.push_back("SDL_VIDEODRIVER=x11");   // CTest's offscreen driver has no desktop clipboard
    demo.pid = startChild({args, environment, kDataDir, "/dev/null", demo.out, demo.err});
    return demo;
}

// The show's window of a started demo, once it shows (the dialog, if any, answered first).
std::string showWindow(const DemoRun& demo)
{
    std::string window;
    waitUntil([&] { return !(window = windowOf(demo.pid)).empty(); }, std::chrono::seconds(20));
    return window;
}

int endWithEscape(const DemoRun& demo, const std::string& window, bool record)
{
    // The window may take the first click as the one that focuses it: click twice.
    EXPECT_TRUE(xdotool(window, record ? "click 2 click 2 key Escape" : "key Escape"));
    return waitOrKill(demo.pid, std::chrono::seconds(60));
}

class CaptureClipboard : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !run("command -v xclip") || !run("command -v xdotool"))
            GTEST_SKIP() << "needs an X display, xclip and xdotool";
    }
    void TearDown() override
    {
        for (pid_t pid : started)
            if (waitpid(pid, nullptr, WNOHANG) == 0) waitOrKill(pid, std::chrono::milliseconds(0));
    }
    std::vector<pid_t> started;   // demos and clipboard owners this test started, ended if still running
};
}

TEST_F(CaptureClipboard, NothingRecordedLeavesTheClipboardAloneAndStartsNothing)
{
    const pid_t owner = copyWithXclip("the user's own text");
    ASSERT_GT(owner, 0);
    started.push_back(owner);
    const std::vector<pid_t> helpersBefore = runningHelpers();

    const DemoRun demo = startDemo({"--no-dialog", "--windowed", "--no-music"}, {});
    ASSERT_GT(demo.pid, 0);
    started.push_back(demo.pid);
    const std::string window = showWindow(demo);
    ASSERT_FALSE(window.empty()) << readFile(demo.err);
    const int status = endWithEscape(demo, window, false);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(demo.err);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(readFile(demo.out), "");
    EXPECT_EQ(clipboardText(), "the user's own text");
    EXPECT_EQ(waitpid(owner, nullptr, WNOHANG), 0) << "the clipboard was taken from its owner";
    // No helper of its own: any running now were running before (one of another
    // run may have ended meanwhile).
    for (pid_t helper : runningHelpers())
        EXPECT_NE(std::find(helpersBefore.begin(), helpersBefore.end(), helper), helpersBefore.end())
            << "a clipboard helper was started: " << helper;
}

// Through the setup dialog, as a user starts it, in a comma-decimal locale.
TEST_F(CaptureClipboard, RecordedTextIsPasteableAfterTheEndInTheCNumberFormat)
{
    if (output("locale -a").find("de_DE.utf8") == std::string::npos) GTEST_SKIP() << "needs the de_DE.UTF-8 locale";
    const DemoRun demo = startDemo({"--windowed", "--no-music"}, {"LANG=de_DE.UTF-8", "LC_ALL", "LC_NUMERIC"});
    ASSERT_GT(demo.pid, 0);
    started.push_back(demo.pid);
    const std::string dialogSearch = "xdotool search --all --onlyvisible --pid " + std::to_string(demo.pid) + " --name " + kDialogName;
    std::string dialog;
    ASSERT_TRUE(waitUntil([&] { return !(dialog = output(dialogSearch)).empty(); }, std::chrono::seconds(20)))
        << readFile(demo.err);
    ASSERT_TRUE(xdotool(dialog.substr(0, dialog.find('\n')), "key Return"));
    ASSERT_TRUE(waitUntil([&] { return !run(dialogSearch); }, std::chrono::seconds(20)));
    const std::string window = showWindow(demo);
    ASSERT_FALSE(window.empty()) << readFile(demo.err);
    const int status = endWithEscape(demo, window, true);
    ASSERT_TRUE(WIFEXITED(status)) << readFile(demo.err);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Once or twice "Cam :x,y,z  " and "Pnt :x,y,z  " with C-format numbers, then " ".
    const std::string recorded = readFile(demo.out);
    const std::string number = "-?[0-9]+\\.[0-9]*(e[-+][0-9]{3})?";
    const std::regex block("(Cam :" + number + "," + number + "," + number + "  \n" + "Pnt :" + number + "," +
                           number + "," + number + "  \n \n){1,2}");
    EXPECT_TRUE(std::regex_match(recorded, block)) << recorded << readFile(demo.err);

    // The demo has ended; the text is still there to paste.
    EXPECT_EQ(clipboardText(), recorded);
    const std::vector<pid_t> helpers = runningHelpers();
    ASSERT_EQ(helpers.size(), 1u);
    char cwd[4096] = {};
    EXPECT_GT(readlink(("/proc/" + std::to_string(helpers[0]) + "/cwd").c_str(), cwd, sizeof cwd - 1), 0);
    EXPECT_STREQ(cwd, "/");

    // Something else copied: the helper ends.
    const pid_t owner = copyWithXclip("copied later");
    ASSERT_GT(owner, 0);
    started.push_back(owner);
    EXPECT_TRUE(waitUntil([&] { return helperGone(helpers[0]); }, std::chrono::seconds(10)));
}
