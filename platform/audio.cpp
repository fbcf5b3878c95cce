#include "platform/audio.h"

#include <SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/platform_state.h"

namespace {

// About 372 ms per fill call at 44.1 kHz (341 ms at 48 kHz), kept a power of
// two. PulseAudio is asked for one such buffer of latency, half of it in its
// sink: with other programs keeping both cores busy, buffers of 1024 to 8192
// frames still dropped out now and then at ordinary priority; 16384 did not.
constexpr int bufferFramesAt48k = 16384;
constexpr int realTimePriorityCap = 10;   // enough to run ahead of every ordinary thread
constexpr int ratePerBuffer = 48000;

static_assert(sizeof(SDL_AudioDeviceID) == sizeof(unsigned));
AudioDevice& device = platformState.audio;

// SDL asks rtkit for real-time scheduling of its sound thread when the thread
// starts. Where that was refused, the thread takes what the user's limits grant:
// real-time up to RLIMIT_RTPRIO, else the lowest nice value allowed. Quietly
// nothing where neither is.
void raiseThisThreadPriority()
{
    const int policy = sched_getscheduler(0);
    if (policy == SCHED_FIFO || policy == SCHED_RR) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        sched_param param{};
        param.sched_priority = int(std::min<rlim_t>(limit.rlim_cur, realTimePriorityCap));
        if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return;
    }
    const auto thread = id_t(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, thread);
    for (int nice = -20; nice < current; ++nice)
        if (setpriority(PRIO_PROCESS, thread, nice) == 0) return;
}

void sdlCallback(void* userdata, Uint8* stream, int length)
{
    auto* open = static_cast<AudioDevice*>(userdata);
    if (!open->priorityRaised) {
        open->priorityRaised = true;
        raiseThisThreadPriority();
    }
    const int frames = length / int(sizeof(float)) / open->channels;
    open->fill(open->user, reinterpret_cast<float*>(stream), frames);
}

// Sizes in 64 bits; the largest power of two that SDL's 16-bit count holds ends the doubling.
Uint16 bufferFramesFor(int rate)
{
    constexpr int64_t largest = 32768;
    int64_t frames = bufferFramesAt48k;
    while (frames < largest && frames * ratePerBuffer < int64_t(rate) * bufferFramesAt48k) frames *= 2;
    return Uint16(frames);
}

}

bool openAudioDevice(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained)
{
    closeAudioDevice();
    // Real-time for SDL's sound thread through rtkit (an environment setting of the hint wins).
    SDL_SetHintWithPriority(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    device.fill = fill;
    device.user = user;
    device.channels = channels;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = Uint8(channels);
    wanted.samples = bufferFramesFor(rate);
    wanted.callback = sdlCallback;
    wanted.userdata = &device;
    SDL_AudioSpec got{};
    device.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);  // SDL converts to the hardware's format
    if (device.id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    obtained.rate = got.freq;
    obtained.channels = got.channels;
    obtained.bufferFrames = got.samples;
    return true;
}

void resumeAudioDevice()
{
    if (device.id != 0) SDL_PauseAudioDevice(device.id, 0);
}

void pauseAudioDevice()
{
    if (device.id != 0) SDL_PauseAudioDevice(device.id, 1);
}

void closeAudioDevice()
{
    if (device.id == 0) return;
    SDL_CloseAudioDevice(device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = AudioDevice{};
}

const char* audioDeviceError() { return SDL_GetError(); }
