// The sound device: one SDL2 audio output at a time, pulled by a fill function
// on SDL's audio thread with 32-bit float interleaved frames in the format it
// was opened with (SDL converts to whatever the hardware takes).
// Two outputs: a PulseAudio server (or PipeWire's PulseAudio service) driven
// through libpulse (platform/audio_pulse.h), which reports what is being
// heard; and SDL's outputs (ALSA, its dummy and disk drivers ...), where what
// is heard is estimated from the fills and the buffer.
//  - openAudioDevice: opens the output (SDL's paused; PulseAudio's playing,
//    its fill calls begun, even before openAudioDevice returns). PulseAudio first, when
//    SDL_AUDIODRIVER is unset or names PulseAudio or PipeWire; when no server
//    answers, SDL's outputs (other than its PulseAudio one, unless named).
//    A server that answers but has no output (no sink) is a failure: SDL's
//    PulseAudio code would crash on it, so nothing else is tried. False when
//    nothing opens; audioDeviceError then says why, beginning with the
//    output's name ("SDL: Audio target 'x' not available", "PulseAudio: the
//    sound server has no output (No such entity)").
//    `obtained` gets the rate, channels, the frames per fill call, and the
//    frames the output holds between a fill and its being heard.
//  - audioFramesHeard: the frame being heard now, counted over all the frames
//    the fills were handed since the open (0 until something is heard): the
//    server's own report through PulseAudio; with SDL, the frames handed less
//    one buffer, moving on with the clock between fills.
//  - audioDeviceReportsHeard: true when audioFramesHeard comes from the
//    output's own report (PulseAudio), false where it is an estimate.
//  - audioDeviceOpen: an output is open.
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
#include <cstdint>

struct AudioDeviceFormat {
    int rate = 0;          // frames per second
    int channels = 0;
    int bufferFrames = 0;  // frames per fill call (about)
    int latencyFrames = 0; // frames held between a fill and its being heard (about)
};

using AudioFillFunction = void (*)(void* user, float* out, int frames);

// The open device as the platform record keeps it (platform/platform_state.h).
struct AudioDevice {
    unsigned id = 0;                   // SDL_AudioDeviceID; 0 when none is open through SDL
    bool pulse = false;                // open through PulseAudio (id stays 0)
    AudioFillFunction fill = nullptr;
    void* user = nullptr;
    int channels = 0;
    int rate = 0;
    int bufferFrames = 0;              // SDL: frames per fill; PulseAudio: frames the server holds
    double fillPeriod = 0.0;           // seconds between fill calls
    bool priorityRaised = false;       // set by the sound thread on its first fill call
};

bool openAudioDevice(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained);
void resumeAudioDevice();
void pauseAudioDevice();
bool closeAudioDevice();
void closeAudioDeviceInBackground();
bool audioDeviceLost();
int64_t audioFramesHeard();
bool audioDeviceReportsHeard();
bool audioDeviceOpen();
const char* audioDeviceError();
