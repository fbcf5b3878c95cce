#include "platform/clipboard.h"

#include "platform/platform.h"
#include "platform/platform_state.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {
std::optional<std::string>& pendingText = platformState.clipboardText;   // the text to hand over at exit
constexpr const char* kHelperName = "demo-clipboard";

// The helper lies beside the running program in the build tree, and in
// libexec/tolmire/ of an installation (bin/tolmire -> ../libexec/tolmire/).
std::string helperPath()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    const std::string path(self, static_cast<size_t>(length));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const std::string& candidate : {folder + kHelperName, folder + "../libexec/tolmire/" + kHelperName})
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

struct Pipe {
    int read = -1, write = -1;
    bool open()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close()
    {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
        read = write = -1;
    }
};

// Starts the helper: standard input from `text`, standard output to `report`,
// standard error to /dev/null, a session of its own, default signal handling,
// no other descriptors, working folder "/".
bool startHelper(const std::string& path, const Pipe& text, const Pipe& report)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, text.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report.write, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(kHelperName), nullptr};
    const bool started = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// True when the helper said it owns the clipboard within `limitMs`.
bool helperOwnsClipboard(int fd, int limitMs)
{
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        pollfd descriptor{fd, POLLIN, 0};
        if (left <= 0 || poll(&descriptor, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[16];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;   // it ended without owning the clipboard
        said.append(buffer, static_cast<size_t>(got));
        if (said.find('\n') != std::string::npos) return said == "owned\n";
    }
}

bool keepText(const std::string& text, int limitMs)
{
    const std::string path = helperPath();
    Pipe input, report;
    if (path.empty() || !input.open() || !report.open()) {
        input.close();
        return false;
    }
    const bool started = startHelper(path, input, report);
    ::close(input.read);
    ::close(report.write);
    input.read = report.write = -1;
    std::signal(SIGPIPE, SIG_IGN);   // a helper that ended early shows as a failed write
    bool owned = started && writeAll(input.write, text);
    input.close();   // the end of the text
    owned = owned && helperOwnsClipboard(report.read, limitMs);
    report.close();
    return owned;
}

// SDL's Wayland driver, with an X server (XWayland) for the helper.
bool waylandWithXWayland()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0 && std::getenv("DISPLAY") && helperPath().size();
}
}

bool setClipboardText(const std::string& text)
{
    pendingText = text;
    // On a Wayland desktop with XWayland the helper's X copy reaches Wayland
    // programs too (the compositor passes it on). A Wayland copy of our own
    // beside it would make the compositor take the X clipboard for it just
    // as the helper takes it, and the copy would end with the program.
    if (waylandWithXWayland()) return true;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

void handOverClipboard(int limitMs)
{
    if (!pendingText || pendingText->empty() || !desktopDisplayInUse()) return;
    if (!std::getenv("DISPLAY")) return;   // Wayland without XWayland: the compositor decides
    const std::string text = *pendingText;
    pendingText.reset();
    if (!keepText(text, limitMs))
        std::fprintf(stderr, "%s: the recorded text could not be kept on the clipboard after the end\n", programName().c_str());
}
