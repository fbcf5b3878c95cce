/*
 * Builds a desktop for tests on an Xvfb server, optionally with weston as a window in it and an
 * XWayland server under weston, then runs programs there, reads the screen and resets the input.
 * startDesktop comes first, because it fills the DesktopSession with the display names, runtime
 * folder, socket and pids that the other functions read. stopDesktop ends the servers and removes
 * the folder. Programs are started with the inherited display variables stripped and replaced by
 * those of the session. Screen grabs and runOnDesktop use Xvfb's display, which also shows
 * weston's window. resetInput takes a display name instead of a session.
 */
#include "tests/desktop_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/child_process.h"

extern char** environ;

namespace {
// Variables that would send a child to another display, driver or session.
bool keptForChild(const std::string& variable)
{
    // The '=' is part of each name and rfind at position 0 is a prefix test, so "DISPLAY=:0" is
    // dropped but "DISPLAY_X=1" is kept.
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "SDL_VIDEODRIVER=", "GDK_BACKEND=",
                             "XSCREENSAVER_WINDOW="})
        if (variable.rfind(name, 0) == 0) return false;
    return true;
}

bool onSdlWayland(const std::vector<std::string>& extraEnvironment)
{
    return std::find(extraEnvironment.begin(), extraEnvironment.end(), "SDL_VIDEODRIVER=wayland") !=
           extraEnvironment.end();
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
            const std::string& folder, const std::string& log)
{
    // Leak checks of a program on SDL's Wayland driver also ignore SDL's own
    // leaks there (scripts/run-sanitized-tests.sh sets the options aside).
    const char* waylandLeakOptions = std::getenv("LSAN_WAYLAND_OPTIONS");
    const bool swapLeakOptions = waylandLeakOptions && onSdlWayland(extraEnvironment);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (!keptForChild(*e)) continue;
        // The inherited entry goes because the replacement is appended below; the child then has a
        // single LSAN_OPTIONS.
        if (swapLeakOptions && std::string(*e).rfind("LSAN_OPTIONS=", 0) == 0) continue;
        environment.push_back(*e);
    }
    if (swapLeakOptions) environment.push_back(std::string("LSAN_OPTIONS=") + waylandLeakOptions);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp, args;
    // From here on the strings may not move: envp and args hold pointers into them until the
    // spawn.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentCopy = argv;
    for (auto& a : argumentCopy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Must follow the open of stdout. Sharing one open file gives both streams one offset, so
        // they append to each other instead of overwriting.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // Added after the log is opened, so a relative log path counts from the test's folder and not
    // from `folder`.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void stop(pid_t& pid)
{
    // The guard matters because kill treats 0 and -1 as groups of processes, not as one child.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitForExit(pid, std::chrono::seconds(5)) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Makes a second stop do nothing, rather than signal a number the system may have given to
    // another process.
    pid = -1;
}

// Xvfb picks a free display number and writes it to a pipe.
bool startXvfb(DesktopSession& desktop)
{
    int fds[2];
    // The plain pipe is inherited over the spawn, so the number of fds[1] passed to -displayfd is
    // valid in Xvfb too.
    if (pipe(fds) != 0) return false;
    const std::string screen = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + "x24";
    // -noreset: the server would otherwise reset when its last client leaves,
    // and a program started in that moment cannot connect.
    desktop.xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                          "-noreset"},
                         {}, "", "/dev/null");
    // Once this copy is closed, the read below returns 0 if Xvfb exits without writing, instead of
    // blocking.
    close(fds[1]);
    char number[16] = {};
    const ssize_t got = desktop.xvfb > 0 ? read(fds[0], number, sizeof number - 1) : 0;
    close(fds[0]);
    if (got <= 0) return false;
    // "99\n" becomes ":99".
    desktop.display = ":" + std::string(number, number + std::strcspn(number, "\n"));
    return true;
}

// weston names the display of its XWayland server in its log.
bool findXWayland(DesktopSession& desktop)
{
    const std::string marker = "xserver listening on display ";
    for (int i = 0; i < 100; ++i) {
        // Opened anew in each round, because weston is still writing the log; 100 rounds of 50 ms
        // make about 5 s.
        std::ifstream log(desktop.runtimeDir + "/weston.log");
        for (std::string line; std::getline(log, line);)
            if (const auto at = line.find(marker); at != std::string::npos) {
                desktop.xwayland = line.substr(at + marker.size());
                return true;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool startWeston(DesktopSession& desktop, bool xwayland)
{
    // A writable array, since mkdtemp replaces the X's in place.
    char folder[] = "/tmp/tolmire-wayland-XXXXXX";
    if (!mkdtemp(folder)) return false;   // mode 0700, as a runtime folder must be
    desktop.runtimeDir = folder;
    desktop.socket = "wayland-test";
    const std::string config = desktop.runtimeDir + "/weston.ini";
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before weston starts.
    std::ofstream(config) << "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff204060\n";
    std::vector<std::string> arguments{"weston", "--backend=x11-backend.so", "--use-pixman",
                                       "--width=" + std::to_string(desktop.width),
                                       "--height=" + std::to_string(desktop.height), "--config=" + config,
                                       "--socket=" + desktop.socket};
    if (xwayland) arguments.push_back("--xwayland");
    // weston is itself an X client of Xvfb, hence DISPLAY; it creates its socket in the runtime
    // folder.
    desktop.weston = spawn(arguments, {"DISPLAY=" + desktop.display, "XDG_RUNTIME_DIR=" + desktop.runtimeDir}, "",
                           desktop.runtimeDir + "/weston.log");
    const std::string socketPath = desktop.runtimeDir + "/" + desktop.socket;
    for (int i = 0; i < 100 && desktop.weston > 0; ++i) {
        struct stat info;
        // The socket's appearance is the sign that weston is up. With XWayland, its display name
        // must turn up in the log as well.
        if (stat(socketPath.c_str(), &info) == 0) return !xwayland || findXWayland(desktop);
        if (waitpid(desktop.weston, nullptr, WNOHANG) == desktop.weston) {
            // The waitpid above has already reaped weston, so its pid must not reach stop.
            desktop.weston = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
}

// weston's x11 backend follows the pointer only after it entered weston's
// window. Xvfb starts with the pointer in the middle of the screen, where that
// window then appears without a crossing, and weston leaves every window
// without pointer events (its cursor stays in the corner). The window is moved
// aside, the pointer moved into it from outside, and the window put back.
static bool pointerEntersWeston(const DesktopSession& desktop)
{
    // With the window at 40,40 the point 10,10 lies outside it and 100,100 inside, which gives the
    // crossing. The search waits for the window to appear, bounded by the timeout in runOnDesktop.
    return runOnDesktop(desktop, "sh -c 'w=$(xdotool search --sync --limit 1 --class \"^Weston Compositor$\") && "
                                 "xdotool windowmove \"$w\" 40 40 mousemove 10 10 sleep 0.1 mousemove 100 100 "
                                 "sleep 0.1 windowmove \"$w\" 0 0 mousemove " +
                                     std::to_string(desktop.width / 2) + " " + std::to_string(desktop.height / 2) +
                                     " sleep 0.1'");
}

bool startDesktop(DesktopSession& desktop, int width, int height, bool wayland, bool xwayland)
{
    // Set before the servers start, because both take their size from here.
    desktop.width = width;
    desktop.height = height;
    if (!startXvfb(desktop)) return false;
    // On failure, what has already started stays recorded in `desktop`, and stopDesktop is still
    // needed to end it.
    return !wayland || (startWeston(desktop, xwayland) && pointerEntersWeston(desktop));
}

void stopDesktop(DesktopSession& desktop)
{
    // weston first, while the X server it draws on still exists.
    stop(desktop.weston);
    stop(desktop.xvfb);
    if (!desktop.runtimeDir.empty()) std::system(("rm -rf '" + desktop.runtimeDir + "'").c_str());
    desktop.runtimeDir.clear();
    desktop.xwayland.clear();
}

bool runOnDesktop(const DesktopSession& desktop, const std::string& command)
{
    // The DISPLAY prefix and the timeout apply to one simple command only; a chain with && has to
    // be wrapped in sh -c, as pointerEntersWeston does.
    return std::system(("DISPLAY=" + desktop.display + " timeout 10 " + command).c_str()) == 0;
}

pid_t startProgram(const DesktopSession& desktop, bool wayland, const std::string& program,
                   const std::vector<std::string>& arguments, const std::string& folder, const std::string& log)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Without XWayland a program is given either Xvfb's display or weston's socket, never both, so
    // it cannot fall back to the other.
    if (desktop.xwayland.empty()) {
        if (!wayland) return spawn(argv, {"DISPLAY=" + desktop.display}, folder, log);
        return spawn(argv,
                     {"WAYLAND_DISPLAY=" + desktop.socket, "XDG_RUNTIME_DIR=" + desktop.runtimeDir,
                      "SDL_VIDEODRIVER=wayland", "GDK_BACKEND=wayland"},
                     folder, log);
    }
    // With XWayland both displays are under weston and both are passed; the driver variables
    // choose between them.
    const char* driver = wayland ? "wayland" : "x11";
    return spawn(argv,
                 {"DISPLAY=" + desktop.xwayland, "WAYLAND_DISPLAY=" + desktop.socket,
                  "XDG_RUNTIME_DIR=" + desktop.runtimeDir, std::string("SDL_VIDEODRIVER=") + driver,
                  std::string("GDK_BACKEND=") + driver},
                 folder, log);
}

std::string waylandClientEnvironment(const DesktopSession& desktop)
{
    // Shaped as a prefix for a shell command line, with the assignments separated by spaces.
    std::string variables = "WAYLAND_DISPLAY=" + desktop.socket + " XDG_RUNTIME_DIR=" + desktop.runtimeDir;
    if (!desktop.xwayland.empty()) variables += " DISPLAY=" + desktop.xwayland;
    return variables;
}

std::vector<uint32_t> grabScreen(const DesktopSession& desktop)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay(desktop.display.c_str());
    if (!display) return pixels;
    // Stays null on failure, and the caller then gets an empty vector.
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, desktop.width, desktop.height, AllPlanes,
                              ZPixmap);
    if (image) {
        pixels.resize(static_cast<size_t>(desktop.width) * desktop.height);
        // Rows run top first, with pixel x, y at y * width + x. The mask leaves 0xRRGGBB:
        // 0xff204060 becomes 0x204060.
        for (int y = 0; y < desktop.height; ++y)
            for (int x = 0; x < desktop.width; ++x)
                pixels[static_cast<size_t>(y) * desktop.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

namespace {
int shownWindows(Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    int shown = 0;
    // A window can vanish between the query and the attribute call, and Xlib's default handler
    // would end the test process on that error.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });   // windows that just went
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) ++shown;
    }
    // Brings in outstanding errors while the ignoring handler is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (children) XFree(children);
    return shown;
}

bool pointerAt(Display* display, int x, int y)
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    // A held button counts as not there yet, even at the right position.
    return rootX == x && rootY == y && (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) == 0;
}
}

// Releases keys and buttons, waits for windows to go, then moves the pointer. Returns true only if
// the pointer came to rest at the target with no button down.
bool resetInput(const std::string& displayName, int x, int y)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
    if (xtest) {
        char keys[32];
        XQueryKeymap(display, keys);
        // The keymap holds one bit per key code: code 38 is bit 6 of byte 4. X key codes start at
        // 8.
        for (int code = 8; code < 256; ++code)
            if (keys[code / 8] & (1 << (code % 8))) XTestFakeKeyEvent(display, static_cast<unsigned>(code), False, 0);
        for (unsigned int button = 1; button <= 5; ++button) XTestFakeButtonEvent(display, button, False, 0);
    }
    int shown = shownWindows(display);
    for (int i = 0; i < 100 && shown > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = shownWindows(display);
    }
    // Only reported; windows that remain do not make the result false.
    if (shown > 0) std::fprintf(stderr, "%s: %d windows still shown after 5 s\n", displayName.c_str(), shown);
    // One negative coordinate is enough to choose the middle of the screen, 640,360 on 1280x720.
    if (x < 0 || y < 0) {
        x = DisplayWidth(display, DefaultScreen(display)) / 2;
        y = DisplayHeight(display, DefaultScreen(display)) / 2;
    }
    if (xtest) XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
    else XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    // Sends the queued requests and waits until the server has handled them, before the position
    // is polled.
    XSync(display, False);
    // Settled: where it was sent, twice in a row 50 ms apart.
    bool settled = false;
    for (int i = 0, still = 0; i < 100 && !settled; ++i) {
        // A miss starts the count again, so two hits with a miss between them do not count as
        // settled.
        still = pointerAt(display, x, y) ? still + 1 : 0;
        settled = still >= 2;
        if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    return settled;
}
