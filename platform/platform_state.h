// PlatformState: the one record of what the platform layer keeps between calls
// (platformState), beside the demo's DemoState: the batch switch, the one GL
// window (for restoring the desktop), the open sound device, the clipboard
// text waiting for the hand-over at exit and the program's name. Tests put it
// back to its initial values (after closing the sound device) between cases.
#pragma once
#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/gl_handles.h"

struct PlatformState {
    bool batch = false;                         // message boxes go to stderr with their default answer
    SDL_Window* glWindow = nullptr;             // the one GL window, for restoreDesktop
    AudioDevice audio;                          // the sound output (id 0: none open)
    std::optional<std::string> clipboardText;   // the text to hand over at exit
    std::string programName = "demo";          // begins the messages on stderr
};

extern PlatformState platformState;
