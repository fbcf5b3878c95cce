// Platform services shared by every subsystem (implemented over SDL2 and GTK 3).
// Only files in platform/ include SDL or GTK.
//
//  - showMessageBox: a modal box with no owner window. In batch mode (--batch),
//    or when no desktop display is in use (below), the text goes to stderr as "TITLE: TEXT"
//    and the default answer is returned (OK; Yes for a Yes/No question).
//    Never blocks a headless run. Returns true for OK or Yes. A termination
//    signal (platform/termination.h) that arrives while a box is shown, or
//    before one would be, ends the program cleanly: endProcess(0).
//  - desktopDisplayInUse: an X or Wayland display is there (DISPLAY or
//    WAYLAND_DISPLAY) and SDL is not told to use its offscreen or dummy video
//    driver (tests and offline runs use those): boxes and the clipboard are
//    the desktop's.
//  - endProcess: the one way the demo ends itself from deep inside start-up or
//    a frame: runs the registered exit hooks (restore the desktop display mode
//    and the cursor, hand over the clipboard text ...) and exits with the code:
//    0 for every normal or handled end, kExitFailure when the program could not
//    do what it was started for (no window, no sound, a data file it cannot read).
//  - performanceCounter / performanceFrequency: the high-resolution counter.
//  - residentMemoryBytes: the process's resident set now (0 when unknown).
//  - threadCpuSeconds: CPU time the calling thread has used so far.
//  - heapInUseBytes: bytes of the heap now handed out and not freed (the C
//    library's count, or the sanitizer allocator's in sanitized builds).
//  - keepFreedMemoryForReuse: the C library's allocator keeps up to 32 MB of
//    freed heap and serves blocks up to 16 MB from the heap. The software GL
//    driver allocates and frees its binning memory every pass; with the
//    allocator's own adaptive limits that memory went back to the system and
//    was faulted in again each pass (twice the page faults, frames about 5 %
//    slower and their 95th percentile about 20 %). Called first thing by the show.
//  - programName: the name the program was started by, which begins its
//    messages on stderr: the last part of the argv[0] that setProgramName was
//    given ("demo" and "screensaver" in the build tree, "tolmire" and
//    "tolmire-screensaver" installed); "demo" before that.
//  - programFolder: the folder of the running program's own file, symbolic
//    links resolved, without a trailing slash ("" when unknown).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum class BoxButtons { Ok, YesNo };
enum class BoxIcon { Information, Exclamation, Stop };

bool showMessageBox(const char* text, const char* title, BoxButtons buttons, BoxIcon icon);
void setBatchMode(bool batch);
bool desktopDisplayInUse();
bool batchMode();

constexpr int kExitFailure = 1;

// Hooks run by endProcess, last registered first.
void addExitHook(std::function<void()> hook);
[[noreturn]] void endProcess(int code);

int64_t performanceCounter();
int64_t performanceFrequency();

int64_t residentMemoryBytes();
double threadCpuSeconds();
int64_t heapInUseBytes();
void keepFreedMemoryForReuse();

std::string programFolder();
void setProgramName(const char* argv0);
const std::string& programName();
