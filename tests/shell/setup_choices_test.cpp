// What the setup dialog's choices make of the show, through the real dialog
// and the real program on a private X server of 800 x 600, whose screen has
// the show's own mode: as the dialog opens (Music on, Windowed off) Run gives
// the show full screen, the cursor hidden over it, with its sound track
// playing; both toggles pressed give an 800 x 600 window at (50, 50) with the
// cursor shown, and no sound device at all. Escape then ends the show with
// code 0 and the desktop's cursor is visible again. The sound goes to SDL's
// disk driver, so what the program plays is a file the test can look at.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/child_process.h"
#include "tests/desktop_session.h"

namespace fs = std::filesystem;

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";
constexpr const char* kShowTitle = "  = Tolmire Orv 2006 = ";

struct DesktopGuard {
    DesktopSession& desktop;
    ~DesktopGuard() { stopDesktop(desktop); }
};

std::string commandOutput(const DesktopSession& desktop, const std::string& command)
{
    std::string output;
    std::FILE* pipe = popen(("DISPLAY=" + desktop.display + " timeout 10 " + command).c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

// The show window's geometry as xwininfo gives it ("800x600+0+0"), or "" until it is there.
std::string showWindowGeometry(const DesktopSession& desktop)
{
    std::istringstream tree(commandOutput(desktop, "xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);) {
        if (line.find(std::string("\"") + kShowTitle + "\"") == std::string::npos) continue;
        std::istringstream words(line.substr(line.rfind(')') + 1));
        std::string geometry;
        words >> geometry;
        return geometry;
    }
    return "";
}

// Whether the cursor the X server shows now has any pixel that is not transparent; -1 when unknown.
int cursorVisible(const DesktopSession& desktop)
{
    Display* display = XOpenDisplay(desktop.display.c_str());
    if (!display) return -1;
    int result = -1;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        result = 0;
        for (int i = 0; i < image->width * image->height; ++i)
            if (image->pixels[i] >> 24) result = 1;
        XFree(image);
    }
    XCloseDisplay(display);
    return result;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

struct Choice {
    const char* name;
    std::vector<std::pair<int, int>> clicks;   // toggles pressed: pixels right of the dialog's middle, down from its top
    bool fullscreen, music;
};

// The width of the window xdotool finds with `search`, or 0.
int windowWidth(const DesktopSession& desktop, const std::string& search)
{
    const std::string geometry = commandOutput(desktop, search + " getwindowgeometry %1");
    const size_t at = geometry.find("Geometry: ");
    return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 10);
}
}

TEST(SetupChoices, DefaultsRunFullscreenWithMusicAndBothTogglesRunAWindowInSilence)
{
    if (runCommand("command -v xdotool && command -v xwininfo").code != 0) GTEST_SKIP() << "needs xdotool and xwininfo";
    const fs::path folder = fs::path(testing::TempDir()) / "setup_choices_test";
    fs::create_directories(folder);

    // The toggles' middles: Music at (10, 15), Windowed at (11, 134) dialog units, 80 x 15 each, in
    // controls 103 units (155 pixels) wide that stay in the middle of the dialog.
    const Choice choices[] = {{"as the dialog opens", {}, true, true},
                              {"both toggles pressed", {{-2, 45}, {-1, 268}}, false, false}};
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        DesktopSession desktop;   // each case on a fresh server: the keyboard focus the last show left does not carry over
        DesktopGuard guard{desktop};
        if (!startDesktop(desktop, 800, 600, false)) GTEST_SKIP() << "needs Xvfb";
        const std::string sound = (folder / "sound.raw").string(), log = (folder / "demo.log").string();
        fs::remove(sound);
        ChildSpec spec;
        spec.argv = {kDemo};
        spec.environment = {"DISPLAY=" + desktop.display, "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "GDK_BACKEND",
                            "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound, "NO_AT_BRIDGE=1"};
        spec.folder = kDataDir;
        spec.stdoutPath = "/dev/null";
        spec.stderrPath = log;
        const pid_t pid = startChild(spec);
        ASSERT_GT(pid, 0);

        const std::string dialog =
            "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name 'Tolmire  \\. Orv 2006'";
        const bool dialogShown =
            waitFor([&] { return runOnDesktop(desktop, dialog + " >/dev/null 2>&1"); }, std::chrono::seconds(30));
        EXPECT_TRUE(dialogShown) << readFile(log);
        if (!dialogShown) {
            killIfRunning(pid);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // let it settle after mapping
        // Real pointer and key events, as a user gives them (a key or click sent to the window GTK ignores).
        const auto pointAt = [&](int x, int y) {
            EXPECT_TRUE(runOnDesktop(desktop, dialog + " mousemove --sync --window %1 " + std::to_string(x) + " " +
                                                  std::to_string(y) + " >/dev/null 2>&1"));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        const int middle = windowWidth(desktop, dialog) / 2;
        if (!c.clicks.empty()) EXPECT_GT(middle, 0) << "no width of the dialog";
        for (auto [x, y] : c.clicks) {
            pointAt(middle + x, y);
            EXPECT_TRUE(runOnDesktop(desktop, "xdotool click 1"));
        }
        pointAt(30, 30);
        EXPECT_TRUE(runOnDesktop(desktop, "xdotool key Return"));

        const std::string expected = c.fullscreen ? "800x600+0+0" : "800x600+50+50";
        std::string geometry;
        waitFor([&] { return (geometry = showWindowGeometry(desktop)) == expected; }, std::chrono::seconds(30));
        EXPECT_EQ(geometry, expected) << readFile(log);
        if (c.music) {
            const bool playing = waitFor([&] { return fs::exists(sound) && fs::file_size(sound) > 0; },
                                         std::chrono::seconds(30));
            EXPECT_TRUE(playing) << "no sound played";
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(3));   // start-up done, the show running
            EXPECT_FALSE(fs::exists(sound)) << "a sound device was opened";
        }
        EXPECT_TRUE(runOnDesktop(desktop, "xdotool mousemove 400 300"));   // over the show, in both shapes
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(cursorVisible(desktop), c.fullscreen ? 0 : 1) << "cursor over the show";

        EXPECT_TRUE(runOnDesktop(desktop, "xdotool key Escape"));
        const int status = waitOrKill(pid, std::chrono::seconds(30));
        ASSERT_NE(status, -1) << "the show did not end on Escape";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
        EXPECT_EQ(cursorVisible(desktop), 1) << "cursor after the show";
    }
    fs::remove_all(folder);
}
