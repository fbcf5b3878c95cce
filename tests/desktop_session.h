// A private desktop for tests that start the real programs: an Xvfb server of
// a chosen size on a free display number, and optionally a Wayland compositor
// inside it (weston's x11 backend with the pixman renderer, on a socket in a
// private runtime folder), so that runs of other tests cannot collide with it.
// Input is given on the Xvfb server (xdotool moves its pointer and types on
// it); weston's x11 backend passes it on to its own clients.
//  - startDesktop: false when Xvfb (or, with wayland, weston; with xwayland,
//    weston's XWayland server) is missing or does not come up, or weston's
//    window could not be given the pointer (xdotool); whatever started is
//    stopped by stopDesktop.
//  - runOnDesktop: a shell command with DISPLAY set to the Xvfb server,
//    bounded to 10 s; true when it succeeded.
//  - startProgram: the program with its arguments in `folder`, stdout and
//    stderr to `log`, shown on the Xvfb server (X11) or on weston (Wayland,
//    SDL_VIDEODRIVER=wayland, no DISPLAY); -1 when it cannot be started.
//    With XWayland the program sees both, as on a Wayland desktop: DISPLAY
//    is XWayland's, and `wayland` false means SDL's x11 driver on XWayland.
//  - waylandClientEnvironment: the variables a Wayland program needs to reach
//    weston (and XWayland, when started), as a "NAME=value ..." prefix for a
//    shell command.
//  - grabScreen: the Xvfb screen's pixels, 0xRRGGBB, rows top first.
//  - resetInput: brings an X server (":N", any server, not only a session's)
//    to a known state for what runs next: no key or mouse button held down (a
//    key sent to a window that closed before its release stays down, and the
//    server repeats it into every window that takes the focus later), no
//    window of an earlier program still shown (waits up to 5 s for them to
//    go), and the pointer at (x, y), settled there (x < 0: the screen's
//    centre, where a new server has it). False when the server cannot be
//    reached or the pointer does not settle.
// Wait for the programs with waitOrKill (tests/child_process.h).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct DesktopSession {
    pid_t xvfb = -1;
    pid_t weston = -1;
    int width = 0, height = 0;
    std::string display;      // ":N" of the Xvfb server
    std::string runtimeDir;   // XDG_RUNTIME_DIR holding the weston socket
    std::string socket;       // WAYLAND_DISPLAY
    std::string xwayland;     // ":N" of weston's XWayland server, when started
};

bool startDesktop(DesktopSession& desktop, int width, int height, bool wayland, bool xwayland = false);
void stopDesktop(DesktopSession& desktop);
bool runOnDesktop(const DesktopSession& desktop, const std::string& command);
pid_t startProgram(const DesktopSession& desktop, bool wayland, const std::string& program,
                   const std::vector<std::string>& arguments, const std::string& folder, const std::string& log);
std::vector<uint32_t> grabScreen(const DesktopSession& desktop);
std::string waylandClientEnvironment(const DesktopSession& desktop);
bool resetInput(const std::string& display, int x = -1, int y = -1);
