#include "platform/platform.h"
#include "platform/platform_state.h"

#include <SDL.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

PlatformState platformState;

namespace {
bool& batch = platformState.batch;
std::vector<std::function<void()>>& exitHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// A box needs a screen someone looks at: an X or Wayland display, and not one of
// SDL's headless video drivers (tests and offline runs use those).
bool displayCanShowBoxes()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}
}

void setBatchMode(bool value) { batch = value; }
bool batchMode() { return batch; }

bool showMessageBox(const char* text, const char* title, BoxButtons buttons, BoxIcon icon)
{
    if (!batch && displayCanShowBoxes()) {
        Uint32 flags = icon == BoxIcon::Information ? SDL_MESSAGEBOX_INFORMATION
                     : icon == BoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING
                                                    : SDL_MESSAGEBOX_ERROR;
        SDL_MessageBoxButtonData ok[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
        SDL_MessageBoxButtonData yesNo[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
        SDL_MessageBoxData data{};
        data.flags = flags;
        data.title = title;
        data.message = text;
        data.buttons = buttons == BoxButtons::Ok ? ok : yesNo;
        data.numbuttons = buttons == BoxButtons::Ok ? 1 : 2;
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed == 1;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    return true;
}

void addExitHook(std::function<void()> hook) { exitHooks().push_back(std::move(hook)); }

void endProcess(int code)
{
    auto& hooks = exitHooks();
    while (!hooks.empty()) {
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
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %lld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return static_cast<int64_t>(kilobytes) * 1024;
}

// Present only when a sanitizer runtime is linked in; its allocator replaces
// the C library's, whose figures then say nothing.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

int64_t heapInUseBytes()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

std::string programFolder()
{
    char* base = SDL_GetBasePath();   // "/path/to/bin/", from /proc/self/exe
    if (base == nullptr) return "";
    std::string folder = base;
    SDL_free(base);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
