// demo-clipboard: keeps the demo's capture text on the X clipboard after the
// demo has ended (X11 drops a clipboard whose owner exits). The demo starts it
// (platform/clipboard.cpp) in "/" with the text on standard input. It takes the
// CLIPBOARD selection, writes "owned\n" to standard output and closes it (it
// closes it without a word when it cannot), then serves the text until
//  - another program owns the clipboard (something else was copied), or
//  - a clipboard manager has saved a copy: it answered SAVE_TARGETS with
//    success after fetching the text (a refusal, or a "yes" without fetching,
//    is no copy: serving goes on). On a Wayland desktop (WAYLAND_DISPLAY set)
//    the manager is the compositor's X window manager, whose "yes" keeps the
//    text for Wayland programs only (weston then offers X programs an empty
//    text), so there serving goes on whatever it answers; or
//  - five minutes have passed, or the X server went away.
// The clients it serves may go away at any moment (a window destroyed right
// after its request): the errors that answering them then brings (BadWindow
// in X_ChangeProperty or X_SendEvent) are theirs, and ignored.
// Wayland desktops see it through XWayland, whose window manager passes the X
// clipboard on to Wayland programs. Taking the clipboard is tried again with
// a fresh server time when another owner came in between.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int kServeLimitMs = 5 * 60 * 1000;
constexpr size_t kLongestText = 1 << 20;   // the capture text is a few dozen bytes per click

struct Atoms {
    Atom clipboard, manager, saveTargets, targets, timestamp, utf8, text, plain, plainUtf8, reply;
};

Atoms internAtoms(Display* display)
{
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("CLIPBOARD"), atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("TARGETS"),
            atom("TIMESTAMP"), atom("UTF8_STRING"), atom("TEXT"), atom("text/plain"),
            atom("text/plain;charset=utf-8"), atom("DEMO_CLIPBOARD_REPLY")};
}

bool readAll(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) return false;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > kLongestText) return false;
    }
}

// A server time for taking the selection (ICCCM: not CurrentTime): the time of
// a property change on our own window.
Time serverTime(Display* display, Window window, Atom property)
{
    XSelectInput(display, window, PropertyChangeMask);
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool isTextTarget(const Atoms& atoms, Atom target)
{
    return target == atoms.utf8 || target == XA_STRING || target == atoms.text || target == atoms.plain ||
           target == atoms.plainUtf8;
}

// Answers one request; true when the text itself was handed out.
bool serveRequest(Display* display, const Atoms& atoms, const XSelectionRequestEvent& request,
                  const std::string& text, Time owned)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    bool gaveText = false;
    if (request.selection != atoms.clipboard) {
        reply.property = None;
    } else if (request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.timestamp, atoms.utf8, XA_STRING, atoms.text, atoms.plain,
                                atoms.plainUtf8};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), sizeof offered / sizeof offered[0]);
    } else if (request.target == atoms.timestamp) {
        const long time = static_cast<long>(owned);
        XChangeProperty(display, request.requestor, reply.property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
    } else if (isTextTarget(atoms, request.target)) {
        const Atom type = request.target == atoms.text ? XA_STRING : request.target;
        XChangeProperty(display, request.requestor, reply.property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        gaveText = true;
    } else {
        reply.property = None;   // a format we do not offer
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
    return gaveText;
}

// False when nothing came within the time. What arrives may be no event (an
// error, handled as it is read): then the wait goes on.
bool waitForEvent(Display* display, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (XPending(display)) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        if (left <= 0 || poll(&descriptor, 1, static_cast<int>(left)) <= 0) return false;
    }
}

void reportOwned()
{
    static const char kOwned[] = "owned\n";
    (void)!write(STDOUT_FILENO, kOwned, sizeof kOwned - 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);   // the demo may end now
}

// Takes the clipboard; the server time it was taken at, or CurrentTime when
// another owner kept it.
Time takeClipboard(Display* display, const Atoms& atoms, Window window)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Time now = serverTime(display, window, atoms.reply);
        XSetSelectionOwner(display, atoms.clipboard, window, now);
        if (XGetSelectionOwner(display, atoms.clipboard) == window) return now;
    }
    return CurrentTime;
}

void serve(Display* display, const Atoms& atoms, Window window, Time owned, const std::string& text)
{
    const bool waylandDesktop = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!waylandDesktop && XGetSelectionOwner(display, atoms.manager) != None)
        XConvertSelection(display, atoms.manager, atoms.saveTargets, atoms.reply, window, owned);
    XFlush(display);
    bool textFetched = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServeLimitMs);
    for (;;) {
        if (!waitForEvent(display, deadline)) return;
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            if (serveRequest(display, atoms, event.xselectionrequest, text, owned)) textFetched = true;
        } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) {
            return;   // another program owns the clipboard now
        } else if (event.type == SelectionNotify && event.xselection.selection == atoms.manager &&
                   event.xselection.property != None && textFetched) {
            return;   // the manager keeps a copy
        }
    }
}
}

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (chdir("/") != 0) return 1;
    std::string text;
    if (!readAll(STDIN_FILENO, text) || text.empty()) return 1;
    XSetIOErrorHandler([](Display*) -> int { _exit(0); });   // the X server went away
    XSetErrorHandler([](Display*, XErrorEvent*) -> int { return 0; });   // a client gone before its answer
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Atoms atoms = internAtoms(display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Time owned = takeClipboard(display, atoms, window);
    if (owned == CurrentTime) return 1;
    reportOwned();
    serve(display, atoms, window, owned, text);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
