// The sound device: one SDL2 audio output at a time, pulled by a fill function
// on SDL's audio thread with 32-bit float interleaved frames in the format it
// was opened with (SDL converts to whatever the hardware takes).
//  - openAudioDevice: starts the audio subsystem and opens the device paused.
//    False when there is no usable driver or device; audioDeviceError then
//    says why in SDL's words ("Audio target 'x' not available").
//    `obtained` gets the rate, channels and the frames per fill call; the
//    device holds about that many frames more before they are heard.
//  - resumeAudioDevice: fill calls begin (and continue until closed or paused).
//  - pauseAudioDevice: fill calls stop and the device plays silence until
//    resumeAudioDevice; harmless when nothing is open.
//  - closeAudioDevice: stops the fill calls (none runs after it returns) and
//    shuts the audio subsystem; harmless when nothing is open. Waits no longer
//    than three fill periods and two seconds (an ordinary close takes up to
//    two periods and a driver's own delay): a device whose sound
//    thread hangs on its server (a stopped PulseAudio) is left behind and
//    false returned, now and on every call until that close has finished; the
//    fill function and its user must stay valid meanwhile, and nothing opens.
//  - closeAudioDeviceInBackground: the same without waiting: the close goes
//    on by itself, and opening waits for it (refuses until it is done).
//  - audioDeviceLost: SDL reports the open device gone (the sound server
//    died, the headphones were unplugged); it takes no more samples.
// The fill function must not block: it runs on a real-time thread where the
// system grants one (rtkit, or the user's real-time limit), else on a thread
// at the lowest nice value the user may take.
#pragma once

struct AudioDeviceFormat {
    int rate = 0;          // frames per second
    int channels = 0;
    int bufferFrames = 0;  // frames per fill call
};

using AudioFillFunction = void (*)(void* user, float* out, int frames);

// The open device as the platform record keeps it (platform/platform_state.h).
struct AudioDevice {
    unsigned id = 0;                   // SDL_AudioDeviceID; 0 when none is open
    AudioFillFunction fill = nullptr;
    void* user = nullptr;
    int channels = 0;
    double fillPeriod = 0.0;           // seconds between fill calls
    bool priorityRaised = false;       // set by the sound thread on its first fill call
};

bool openAudioDevice(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained);
void resumeAudioDevice();
void pauseAudioDevice();
bool closeAudioDevice();
void closeAudioDeviceInBackground();
bool audioDeviceLost();
const char* audioDeviceError();
