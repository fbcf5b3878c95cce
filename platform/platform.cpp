/*
 * Gives the program its message boxes, orderly exit, clocks, memory figures, and its own name and
 * folder. A box is tried in GTK unless batch mode or a missing desktop rules it out; otherwise the
 * text goes to stderr. A termination request leads from showMessageBox into endProcess, which
 * empties the hook list, flushes the output streams and exits. The batch switch and the program
 * name live in platformState, while the hooks are private here.
 */
#include "platform/platform.h"
#include "platform/platform_state.h"

#include "platform/gtk_support.h"
#include "platform/termination.h"

#include <SDL.h>
#include <malloc.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

PlatformState platformState;

namespace {
// A reference, not a copy, so putting platformState back to its initial values resets it here too.
bool& batch = platformState.batch;
std::vector<std::function<void()>>& exitHooks()
{
    // Built on first use, so a hook can be added before this file's globals are initialised.
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
}

bool desktopDisplayInUse()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

void setBatchMode(bool value) { batch = value; }
bool batchMode() { return batch; }

namespace {
// A modal GTK box; false when GTK cannot show one. A termination signal closes
// it (GTK's own loop watches for it; SDL's box would wait on regardless).
bool showGtkBox(const char* text, const char* title, BoxButtons buttons, BoxIcon icon, bool& answer)
{
    if (!startGtk()) return false;
    const GtkMessageType type = icon == BoxIcon::Information ? GTK_MESSAGE_INFO
                              : icon == BoxIcon::Exclamation ? GTK_MESSAGE_WARNING
                                                             : GTK_MESSAGE_ERROR;
    // The text is passed as an argument to "%s", so a percent sign in it is shown as it stands.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                            buttons == BoxButtons::Ok ? GTK_BUTTONS_OK : GTK_BUTTONS_YES_NO, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), title);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    if (buttons == BoxButtons::YesNo) gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
    const int response = runDialogUntilTerminated(GTK_DIALOG(box));
    // The dialog's own loop has ended, so the pending events are run by hand; without that the box
    // could stay on the screen.
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // Escape and the close box answer No, as the box's cancel button.
    answer = buttons == BoxButtons::Ok || response == GTK_RESPONSE_YES;
    return true;
}
}

bool showMessageBox(const char* text, const char* title, BoxButtons buttons, BoxIcon icon)
{
    if (terminationRequested()) endProcess(0);   // asked to end: no more questions
    bool answer = true;
    // The order matters: GTK is not started in batch mode or without a desktop. When GTK cannot
    // start, answer is unused and the stderr path below returns true.
    if (!batch && desktopDisplayInUse() && showGtkBox(text, title, buttons, icon, answer)) {
        if (terminationRequested()) endProcess(0);   // the signal closed the box
        return answer;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    return true;
}

void addExitHook(std::function<void()> hook) { exitHooks().push_back(std::move(hook)); }

void endProcess(int code)
{
    auto& hooks = exitHooks();
    while (!hooks.empty()) {
        // Taken off the list before it runs, so a hook that calls endProcess itself is not run
        // again and the remaining ones still are. A hook added by a hook runs next.
        auto hook = std::move(hooks.back());
        hooks.pop_back();
        hook();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

int64_t performanceCounter() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }
int64_t performanceFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }

// The "VmRSS:" line of /proc/self/status, in kB.
int64_t residentMemoryBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long long kilobytes = 0;
    // The blank in the format matches the tab and padding of the line: 2048 kB returns 2097152.
    // Without such a line the result is 0.
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %lld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return static_cast<int64_t>(kilobytes) * 1024;
}

double threadCpuSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0.0;
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Present only when a sanitizer runtime is linked in; its allocator replaces
// the C library's, whose figures then say nothing.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

int64_t heapInUseBytes()
{
    // A weak symbol that nothing defines has a null address, so this tests whether the sanitizer
    // runtime is present.
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps directly are counted apart from those in its arenas, hence the
    // sum.
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void keepFreedMemoryForReuse()
{
    constexpr int kHeapBlockLimit = 16 << 20;
    constexpr int kKeptFreeHeap = 32 << 20;
    // Setting either limit also turns off glibc's own adjustment of both.
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
}

std::string programFolder()
{
    char* base = SDL_GetBasePath();   // "/path/to/bin/", from /proc/self/exe
    if (base == nullptr) return "";
    // Copied because SDL hands over the buffer, which must go back through SDL_free. "/opt/bin/"
    // becomes "/opt/bin", and a lone "/" stays.
    std::string folder = base;
    SDL_free(base);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void setProgramName(const char* argv0)
{
    if (argv0 == nullptr) return;
    const char* slash = std::strrchr(argv0, '/');
    const char* name = slash ? slash + 1 : argv0;
    // An argv[0] that is empty or ends in a slash leaves the earlier name in place.
    if (*name != '\0') platformState.programName = name;
}

const std::string& programName() { return platformState.programName; }
