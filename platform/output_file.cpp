#include "platform/output_file.h"

#include "platform/platform.h"
#include "platform/termination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace {
// The temporary files now open, for the crash handler: fixed slots, written
// only outside it.
// Claimed with a compare-and-swap, as frame files are written on a thread of
// their own beside the video's segments: 0 free, 2 being filled, 1 in use.
constexpr int kSlots = 8;
struct Slot {
    std::atomic<int> used{0};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the crash handler reads the slots");
Slot slots[kSlots];
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT};
struct sigaction previousActions[3];

void removeTemporaries()
{
    for (Slot& slot : slots)
        if (slot.used.load() == 1) unlink(slot.path);
}

extern "C" void removeTemporariesOnCrash(int signal)
{
    removeTemporaries();
    for (int i = 0; i < 3; ++i)
        if (kCrashSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    raise(signal);   // delivered as before once this handler returns
}

// Once, whichever thread writes a file first.
void watchCrashes()
{
    static std::once_flag watching;
    std::call_once(watching, [] {
        struct sigaction action {};
        action.sa_handler = removeTemporariesOnCrash;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i) sigaction(kCrashSignals[i], &action, &previousActions[i]);
        onForcedEnd(removeTemporaries);   // a second termination signal, or an overdue clean end
    });
}

void remember(const std::string& path)
{
    for (Slot& slot : slots) {
        int free = 0;
        if (path.size() >= sizeof slot.path || !slot.used.compare_exchange_strong(free, 2)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(1);
        return;
    }
}

void forget(const std::string& path)
{
    for (Slot& slot : slots)
        if (slot.used.load() == 1 && path == slot.path) slot.used.store(0);
}

std::string reason(const std::string& path, int error)
{
    return "cannot write '" + path + "': " + std::strerror(error);
}

// ".NAME.XXXXXX" in the folder of `path`.
std::string temporaryPattern(const std::string& path)
{
    // "out/a.png" gives "out/.a.png.XXXXXX", and "a.png" gives ".a.png.XXXXXX".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

mode_t creationMask()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once. The result is
    // kept, and later changes of the mask are not seen.
    static const mode_t mask = [] {
        const mode_t current = umask(0);
        umask(current);
        return current;
    }();
    return mask;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a.png" gives ".", "/a.png" gives "/", and "/out/a.png" gives "/out".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr int kMostLinks = 40;   // as the kernel's own limit on a chain of links
constexpr long kReaderPollNanoseconds = 50'000'000;

// `path` with its symbolic links followed to the last one's target (which may
// not exist yet); `path` itself when it is no link. False on a loop.
bool followLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = readlink(target.c_str(), text.data(), PATH_MAX);
        if (length <= 0) return true;
        const std::string link(text.data(), static_cast<size_t>(length));
        target = link.front() == '/' ? link : folderOf(target) + "/" + link;
    }
    return false;
}

// An existing output that is not a plain file (a device, FIFO or socket).
bool isDevice(const std::string& target)
{
    struct stat status {};
    return stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// Opens a device or FIFO for writing; a FIFO without a reader is waited for
// until one comes or a termination signal arrives.
int openDevice(const std::string& target, int& failure)
{
    bool said = false;
    for (;;) {
        const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        failure = errno;
        if (failure != ENXIO) return -1;   // ENXIO: a FIFO nobody reads yet
        if (terminationRequested()) {
            failure = EINTR;
            return -1;
        }
        if (!said) std::fprintf(stderr, "%s: waiting for a reader of '%s'\n", programName().c_str(), target.c_str());
        said = true;
        const timespec pause{0, kReaderPollNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

bool makeTemporary(const std::string& path, const std::string& target, std::string& temporary, int& fd,
                   std::string& error)
{
    if (path.empty() || path.back() == '/') {
        error = "cannot write '" + path + "': not a file name";
        return false;
    }
    const std::string pattern = temporaryPattern(target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason(path, errno);
        return false;
    }
    temporary = name.data();
    return true;
}

bool resolve(const std::string& path, std::string& target, std::string& error)
{
    if (followLinks(path, target)) return true;
    error = reason(path, ELOOP);
    return false;
}
}

OutputFile::~OutputFile() { discardOutput(*this); }

std::string outputTarget(const std::string& path)
{
    std::string target;
    followLinks(path, target);
    return target;
}

bool isDirectOutput(const std::string& path) { return isDevice(outputTarget(path)); }

bool checkOutputPath(const std::string& path, std::string& error)
{
    std::string target;
    if (!resolve(path, target, error)) return false;
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {   // the rename would fail at the end
        error = reason(path, EISDIR);
        return false;
    }
    if (isDevice(target)) {
        if (access(target.c_str(), W_OK) == 0) return true;
        error = reason(path, errno);
        return false;
    }
    std::string temporary;
    int fd = -1;
    if (!makeTemporary(path, target, temporary, fd, error)) return false;
    close(fd);
    unlink(temporary.c_str());
    return true;
}

bool beginOutput(OutputFile& file, const std::string& path, std::string& error)
{
    discardOutput(file);
    watchCrashes();
    file.path = path;
    file.direct = false;
    if (!resolve(path, file.target, error)) return false;
    if (isDevice(file.target)) {
        int failure = 0;
        file.fd = openDevice(file.target, failure);
        if (file.fd < 0) {
            error = reason(path, failure);
            return false;
        }
        file.direct = true;
        return true;
    }
    if (!makeTemporary(path, file.target, file.temporary, file.fd, error)) return false;
    fchmod(file.fd, 0666 & ~creationMask());   // as a file made by name would have, not mkstemp's 0600
    remember(file.temporary);
    return true;
}

bool commitOutput(OutputFile& file, std::string& error)
{
    if (file.direct) {
        const int failure = file.fd >= 0 && close(file.fd) != 0 ? errno : 0;
        file.fd = -1;
        file.direct = false;
        if (failure == 0) return true;
        error = reason(file.path, failure);
        return false;
    }
    if (file.temporary.empty()) {
        error = "cannot write '" + file.path + "': nothing was written";
        return false;
    }
    int fd = file.fd >= 0 ? file.fd : open(file.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    file.fd = -1;
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0 && fsync(fd) != 0) failure = errno;
    if (fd >= 0 && close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && rename(file.temporary.c_str(), file.target.c_str()) != 0) failure = errno;
    if (failure != 0) {
        error = reason(file.path, failure);
        discardOutput(file);
        return false;
    }
    forget(file.temporary);
    file.temporary.clear();
    // the new name itself on the disk
    const int folder = open(folderOf(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void discardOutput(OutputFile& file)
{
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    file.direct = false;
    if (file.temporary.empty()) return;
    unlink(file.temporary.c_str());
    forget(file.temporary);
    file.temporary.clear();
}
