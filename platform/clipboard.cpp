#include "platform/clipboard.h"

#include "platform/platform_state.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
std::optional<std::string>& pendingText = platformState.clipboardText;   // the text to hand over at exit
constexpr int kHelperServeMs = 5 * 60 * 1000;   // how long the helper keeps serving, at most

struct ClipboardAtoms {
    Atom clipboard, manager, saveTargets, targets, utf8, text, plain, plainUtf8, property;
};

ClipboardAtoms internAtoms(Display* display)
{
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("CLIPBOARD"), atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("TARGETS"),
            atom("UTF8_STRING"), atom("TEXT"), atom("text/plain"), atom("text/plain;charset=utf-8"),
            atom("TOLMIRE_CLIPBOARD")};
}

// Answers one selection request.
void serveRequest(Display* display, const ClipboardAtoms& atoms, const XSelectionRequestEvent& request,
                  const std::string& text)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    if (request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.utf8, XA_STRING, atoms.text, atoms.plain, atoms.plainUtf8};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), sizeof offered / sizeof offered[0]);
    } else if (request.target == atoms.utf8 || request.target == XA_STRING || request.target == atoms.text ||
               request.target == atoms.plain || request.target == atoms.plainUtf8) {
        const Atom type = request.target == atoms.text ? XA_STRING : request.target;
        XChangeProperty(display, request.requestor, reply.property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    } else {
        reply.property = None;   // a format we do not offer
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

bool waitForEvent(Display* display, int timeoutMs)
{
    if (XPending(display)) return true;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    return poll(&descriptor, 1, timeoutMs) > 0 && XPending(display);
}
}

bool setClipboardText(const std::string& text)
{
    pendingText = text;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

namespace {
// Serves the clipboard from a fresh connection until it is taken (see handOverClipboard).
void serveUntilTaken(Display* display, const std::string& text, bool managed, int limitMs)
{
    const ClipboardAtoms atoms = internAtoms(display);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
    if (managed) XConvertSelection(display, atoms.manager, atoms.saveTargets, atoms.property, window, CurrentTime);
    XFlush(display);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool done = XGetSelectionOwner(display, atoms.clipboard) != window;   // refused: nothing to serve
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !waitForEvent(display, static_cast<int>(left))) break;
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) serveRequest(display, atoms, event.xselectionrequest, text);
        else if (event.type == SelectionNotify && event.xselection.selection == atoms.manager) done = true;
        else if (event.type == SelectionClear) done = true;   // another program owns the clipboard now
    }
    XDestroyWindow(display, window);
}

// A detached process with no inherited descriptors, so nobody waits for it.
bool becomeDetachedHelper()
{
    const pid_t pid = fork();
    if (pid != 0) return false;   // the parent (or no child could be made)
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    const long maxFd = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (maxFd > 0 ? maxFd : 1024); ++fd) close(fd);
    return true;
}
}

void handOverClipboard(int limitMs)
{
    if (!pendingText || !std::getenv("DISPLAY")) return;
    const std::string text = *pendingText;
    pendingText.reset();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const bool managed = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False)) != None;
    if (managed) {
        serveUntilTaken(display, text, true, limitMs);
        XCloseDisplay(display);
        return;
    }
    XCloseDisplay(display);
    if (!becomeDetachedHelper()) return;
    XSetIOErrorHandler([](Display*) -> int { _exit(0); });   // the X server went away
    // The helper keeps the text on the clipboard after the demo has ended.
    if (Display* own = XOpenDisplay(nullptr)) {
        serveUntilTaken(own, text, false, kHelperServeMs);
        XCloseDisplay(own);
    }
    _exit(0);
}
