// The real demo on real desktops: full screen at the desktop's own resolution
// on an X server with no 800 x 600 mode, and on a Wayland compositor (weston
// inside a private Xvfb), where fullscreen must keep 4:3 with black bars, the
// picture must not depend on a pointer the compositor never reported, and
// Escape and SIGTERM must end the show with code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/wait.h>

#include "shell/offline_plan.h"
#include "tests/child_process.h"
#include "tests/desktop_session.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";
constexpr uint32_t kWestonBackground = 0x204060;   // the compositor's desktop colour (see desktop_session.cpp)

bool grey(uint32_t p) { return (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF); }

// Distinct colours (4 bits a channel) among a region's pixels other than
// `except`; greys (a white-out, a black frame, the title bar) do not count.
size_t distinctColours(const std::vector<uint32_t>& pixels, int width, int top, int bottom, uint32_t except)
{
    std::set<uint32_t> colours;
    for (int y = top; y < bottom; y += 2)
        for (int x = 0; x < width; x += 2) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            if (p != except && !grey(p)) colours.insert(p & 0xF0F0F0);
        }
    return colours.size();
}

// Pixels other than `except`: the program's window is on the screen.
size_t coveredPixels(const std::vector<uint32_t>& pixels, uint32_t except)
{
    size_t covered = 0;
    for (uint32_t p : pixels) covered += p != except;
    return covered;
}

bool blackBlock(const std::vector<uint32_t>& pixels, int width, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (pixels[static_cast<size_t>(y) * width + x] != 0) return false;
    return true;
}

bool rowsBlack(const std::vector<uint32_t>& pixels, int width, int top, int bottom)
{
    return blackBlock(pixels, width, 0, top, width, bottom);
}

// Waits until the show's picture (past its fade-in from black) is on the
// screen, or only until its window is (`picture` false); empty on time-out.
std::vector<uint32_t> waitForPicture(const DesktopSession& desktop, pid_t pid, uint32_t except, bool picture = true)
{
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::vector<uint32_t> pixels = grabScreen(desktop);
        if (pixels.empty()) continue;
        if (picture ? distinctColours(pixels, desktop.width, 0, desktop.height, except) > 40
                    : coveredPixels(pixels, except) > 100000)
            return pixels;
    }
    return {};
}
}

// Stops the private desktop however the test ends (an ASSERT returns early).
struct DesktopGuard {
    DesktopSession& desktop;
    ~DesktopGuard() { stopDesktop(desktop); }
};

// The check: an X server whose only mode is 1280 x 1024 (no 800 x 600 to
// switch to) is covered by the show without the windowed-mode question; the
// 4:3 picture is 1280 x 960 with 32 black rows above and below.
TEST(DemoNative, CoversTheWholeScreenWithBlackBarsAndAsksNothing)
{
    DesktopSession desktop;
    DesktopGuard guard{desktop};
    if (!startDesktop(desktop, 1280, 1024, false)) GTEST_SKIP() << "needs Xvfb";
    const std::string log = testing::TempDir() + "desktop_test_native.log";
    const pid_t pid = startProgram(desktop, false, kDemo, {"--native", "--batch", "--no-music"}, kDataDir, log);
    ASSERT_GT(pid, 0);
    const std::vector<uint32_t> pixels = waitForPicture(desktop, pid, 0);
    ASSERT_EQ(pixels.size(), size_t{1280} * 1024) << readFile(log);
    EXPECT_TRUE(rowsBlack(pixels, 1280, 0, 32)) << "top bar";
    EXPECT_TRUE(rowsBlack(pixels, 1280, 1024 - 32, 1024)) << "bottom bar";
    EXPECT_GT(distinctColours(pixels, 1280, 32, 1024 - 32, 0), 40u) << "the show between the bars";
    kill(pid, SIGTERM);
    const int status = waitOrKill(pid, std::chrono::seconds(10));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(log).find("Windowed Mode"), std::string::npos) << readFile(log);
}

// On Wayland the window appears where the compositor likes; weston places it
// so that the output's bottom-right pixel stays free, where the pointer waits.
// The output is wider than 4:3 (and small, so that frames are quick). Under
// XWayland (SDL's x11 driver) the 800 x 600 mode is emulated by scaling a
// window as big as the output: the picture must keep 4:3 there too.
TEST(DemoOnWayland, ShowsThePictureAndEndsWithCodeZeroOnEscapeAndSigterm)
{
    constexpr int kWidth = 1000, kHeight = 680;
    DesktopSession desktop;
    DesktopGuard guard{desktop};
    if (!startDesktop(desktop, kWidth, kHeight, true, true)) GTEST_SKIP() << "needs Xvfb, weston and XWayland";
    const PictureArea area = pictureArea(kWidth, kHeight);   // 906 x 680 at x = 47
    struct Case {
        const char* name;
        const char* shape;
        bool escape;    // else SIGTERM
        bool picture;   // wait for the show's picture (else only for the window)
        bool wayland;   // SDL's Wayland driver, else its x11 driver on XWayland
    };
    const Case cases[] = {
        {"windowed, Escape", "--windowed", true, true, true},
        {"fullscreen, SIGTERM", "--fullscreen", false, true, true},
        {"windowed, SIGTERM", "--windowed", false, false, true},
        {"fullscreen, Escape", "--fullscreen", true, false, true},
        {"XWayland fullscreen, SIGTERM", "--fullscreen", false, true, false},
    };
    for (const Case& c : cases) {
        // A window never covers the bottom-right pixel; the fullscreen window's
        // centre is the picture's, where the free camera rests.
        const bool fullscreen = std::string(c.shape) == "--fullscreen";
        ASSERT_TRUE(runOnDesktop(desktop, fullscreen ? "xdotool mousemove 500 340" : "xdotool mousemove 999 679"));
        const std::string log = desktop.runtimeDir + "/demo.log";
        const pid_t pid = startProgram(desktop, c.wayland, kDemo, {c.shape, "--batch", "--no-music"}, kDataDir, log);
        ASSERT_GT(pid, 0);
        const std::vector<uint32_t> pixels = waitForPicture(desktop, pid, kWestonBackground, c.picture);
        ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight) << c.name << ": no picture\n" << readFile(log);
        if (c.picture && fullscreen) {
            EXPECT_TRUE(blackBlock(pixels, kWidth, 0, 0, area.x, kHeight)) << c.name << ": 4:3, not stretched";
            EXPECT_TRUE(blackBlock(pixels, kWidth, area.x + area.width, 0, kWidth, kHeight)) << c.name;
            EXPECT_GT(distinctColours(pixels, kWidth, 0, kHeight, 0), 40u) << c.name;
        }
        if (c.escape)
            runOnDesktop(desktop, "xdotool key Escape");
        else
            kill(pid, SIGTERM);
        const int status = waitOrKill(pid, std::chrono::seconds(15));
        ASSERT_NE(status, -1) << c.name << ": still running\n" << readFile(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << "\n" << readFile(log);
    }
}

// A Wayland desktop as users have it, with XWayland beside it: the text
// recorded with the middle button is still pasteable after the demo has
// ended, by X programs (xclip on XWayland) and by Wayland programs
// (wl-paste), whether the demo ran through SDL's x11 driver on XWayland or
// through its Wayland driver. A window of the show always covers the centre
// of a 1024 x 768 output, where the pointer clicks.
TEST(DemoOnWayland, RecordedTextIsPasteableAfterTheEndByXAndWaylandPrograms)
{
    DesktopSession desktop;
    DesktopGuard guard{desktop};
    if (!startDesktop(desktop, 1024, 768, true, true)) GTEST_SKIP() << "needs Xvfb, weston and XWayland";
    if (std::system("command -v xclip >/dev/null && command -v wl-paste >/dev/null") != 0)
        GTEST_SKIP() << "needs xclip and wl-clipboard";
    const std::string clients = waylandClientEnvironment(desktop) + " timeout 10 ";
    for (const bool waylandDriver : {false, true}) {
        const char* name = waylandDriver ? "Wayland driver" : "x11 driver on XWayland";
        const std::string log = desktop.runtimeDir + "/demo.log";
        // Someone else's text first, so that a text left from before cannot pass.
        ASSERT_EQ(std::system(("echo earlier | " + clients + "xclip -selection clipboard").c_str()), 0);
        const std::string x = waylandDriver ? "500" : "512", y = waylandDriver ? "370" : "384";
        ASSERT_TRUE(runOnDesktop(desktop, "xdotool mousemove " + x + " " + y));
        const pid_t pid = startProgram(desktop, waylandDriver, kDemo, {"--windowed", "--no-dialog", "--no-music"},
                                       kDataDir, log);
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(waitForPicture(desktop, pid, kWestonBackground, false).empty()) << name << "\n" << readFile(log);
        // A small move makes the compositor report the pointer over the new
        // window; the first click may only focus it, so click twice (each
        // recorded click adds a block, all of it on the clipboard).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(runOnDesktop(desktop, "xdotool mousemove_relative 3 3 sleep 0.2 mousemove " + x + " " + y +
                                              " sleep 0.3 click 2 sleep 0.5 click 2 sleep 0.3 key Escape"));
        const int status = waitOrKill(pid, std::chrono::seconds(30));
        ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << "\n" << readFile(log);
        const std::string printed = readFile(log);
        ASSERT_NE(printed.find("Cam :"), std::string::npos) << name << ": no click recorded\n" << printed;

        const std::string pastedOnX = runCommand(clients + "xclip -o -selection clipboard").out;
        const std::string pastedOnWayland = runCommand(clients + "wl-paste --no-newline").out;
        EXPECT_EQ(pastedOnX.rfind("Cam :", 0), 0u) << name << ": '" << pastedOnX << "'\n" << printed;
        EXPECT_NE(printed.find(pastedOnX), std::string::npos) << name << ": not the recorded text\n" << printed;
        EXPECT_EQ(pastedOnWayland, pastedOnX) << name;
    }
}

namespace {
// For each screen row that crosses the setup dialog's "Setup" frame at its two
// sides only: the frame's margin to the dialog's left edge less its margin to
// the right edge (GTK's default theme: dialog F6F5F4, frame lines CDC7C2). The
// dialog's edges are the middle ones of all such rows: the pointer, drawn
// over the dialog where the desktop left it, hides the edge of a few rows.
std::vector<int> frameMarginDifferences(const std::vector<uint32_t>& pixels, int width)
{
    constexpr uint32_t kDialog = 0xF6F5F4, kFrameLine = 0xCDC7C2;
    struct Row { int left, right, frameLeft, frameRight; };
    std::vector<Row> rows;
    for (size_t row = 0; width > 0 && row + 1 < pixels.size() / width; ++row) {
        const uint32_t* line = &pixels[row * width];
        int left = -1, right = -1;
        std::vector<int> frame;
        for (int x = 0; x < width; ++x) {
            if (line[x] == kDialog) right = x, left = left < 0 ? x : left;
            if (line[x] == kFrameLine) frame.push_back(x);
        }
        if (frame.size() == 2 && left < frame[0] && frame[1] < right) rows.push_back({left, right, frame[0], frame[1]});
    }
    if (rows.empty()) return {};
    std::vector<int> lefts, rights;
    for (const Row& r : rows) lefts.push_back(r.left), rights.push_back(r.right);
    std::nth_element(lefts.begin(), lefts.begin() + lefts.size() / 2, lefts.end());
    std::nth_element(rights.begin(), rights.begin() + rights.size() / 2, rights.end());
    const int left = lefts[lefts.size() / 2], right = rights[rights.size() / 2];
    std::vector<int> differences;
    for (const Row& r : rows) differences.push_back((r.frameLeft - left) - (right - r.frameRight));
    return differences;
}
}

// On Wayland the setup dialog draws its own title bar; the dialog is as wide
// as its title needs, and the controls sit in the middle of it, as on X11.
TEST(SetupDialogOnWayland, ControlsSitInTheMiddle)
{
    DesktopSession desktop;
    DesktopGuard guard{desktop};
    if (!startDesktop(desktop, 800, 600, true)) GTEST_SKIP() << "needs Xvfb and weston";
    const std::string log = desktop.runtimeDir + "/dialog.log";
    const pid_t pid = startProgram(desktop, true, kDemo, {"--no-music"}, kDataDir, log);
    ASSERT_GT(pid, 0);
    std::vector<int> differences;
    for (int i = 0; i < 40 && differences.size() < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        differences = frameMarginDifferences(grabScreen(desktop), desktop.width);
    }
    kill(pid, SIGTERM);
    const int status = waitOrKill(pid, std::chrono::seconds(10));
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
    ASSERT_GE(differences.size(), 50u) << "no dialog seen\n" << readFile(log);
    const auto offCentre = std::count_if(differences.begin(), differences.end(), [](int d) { return std::abs(d) > 2; });
    EXPECT_EQ(offCentre, 0) << "margins differ by " << differences[differences.size() / 2] << " pixels";
}

// The X server going away (killed, its session ended) ends the show with
// Xlib's or GTK's handler, exit code 1; two recorded middle clicks still reach
// stdout. Once with the show started straight away (Xlib's own handler) and
// once through the setup dialog (GTK's, which ends the process with _exit).
TEST(DemoOnX, RecordedTextReachesStdoutWhenTheXServerGoesAway)
{
    for (const bool dialog : {false, true}) {
        const char* name = dialog ? "after the setup dialog" : "without the dialog";
        DesktopSession desktop;
        DesktopGuard guard{desktop};
        if (!startDesktop(desktop, 1024, 768, false)) GTEST_SKIP() << "needs Xvfb";
        const std::string log = testing::TempDir() + "desktop_test_x_lost.log";
        std::vector<std::string> arguments = {"--windowed", "--no-music"};
        if (!dialog) arguments.push_back("--no-dialog");
        const pid_t pid = startProgram(desktop, false, kDemo, arguments, kDataDir, log);
        ASSERT_GT(pid, 0);
        if (dialog) {   // Return answers "Run ..." once the dialog has the keyboard (there is no window manager)
            const std::string found = runCommand("DISPLAY=" + desktop.display +
                                                 " timeout 20 xdotool search --sync --onlyvisible --name 'Tolmire  \\. Orv 2006'").out;
            const std::string window = found.substr(0, found.find('\n'));
            ASSERT_FALSE(window.empty()) << name << ": no setup dialog\n" << readFile(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ASSERT_TRUE(runOnDesktop(desktop, "xdotool mousemove --window " + window + " 100 100 windowfocus " + window +
                                                  " sleep 0.2 key Return"))
                << name << "\n" << readFile(log);
        }
        ASSERT_FALSE(waitForPicture(desktop, pid, 0).empty()) << name << "\n" << readFile(log);
        // The window (800 x 600 at 50, 50) may take the first click as the one that focuses it.
        ASSERT_TRUE(runOnDesktop(desktop, "xdotool mousemove 450 350 sleep 0.3 click 2 sleep 0.5 click 2 sleep 0.5"));
        kill(desktop.xvfb, SIGKILL);
        const int status = waitOrKill(pid, std::chrono::seconds(20));
        ASSERT_NE(status, -1) << name << ": still running without its X server\n" << readFile(log);
        EXPECT_TRUE(WIFEXITED(status)) << name << ": ended by signal " << WTERMSIG(status) << "\n" << readFile(log);
        EXPECT_NE(readFile(log).find("Cam :"), std::string::npos) << name << ": the recorded text is lost\n" << readFile(log);
    }
}
