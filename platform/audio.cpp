#include "platform/audio.h"

#include <SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "platform/platform_state.h"

namespace {

// About 372 ms per fill call at 44.1 kHz (341 ms at 48 kHz), kept a power of
// two. PulseAudio is asked for one such buffer of latency, half of it in its
// sink: with other programs keeping both cores busy, buffers of 1024 to 8192
// frames still dropped out now and then at ordinary priority; 16384 did not.
constexpr int bufferFramesAt48k = 16384;
constexpr int realTimePriorityCap = 10;   // enough to run ahead of every ordinary thread
constexpr int ratePerBuffer = 48000;
constexpr double closeWaitPeriods = 3.0;     // a close that takes longer than these fill periods
constexpr double closeWaitMargin = 2.0;      // and this many seconds more is left behind

// A close that did not finish in time: SDL's sound thread waits on a sound
// server that does not answer (a stopped PulseAudio). Nothing more is opened
// while it lasts, since the audio subsystem is still busy with it.
std::future<void> unfinishedClose;

static_assert(sizeof(SDL_AudioDeviceID) == sizeof(unsigned));
AudioDevice& device = platformState.audio;
std::string openError;   // SDL's word on the last open that failed

// Keeps SDL's word on why, then shuts what was started (the audio subsystem, when it started).
bool failOpen(bool audioStarted)
{
    openError = SDL_GetError();
    if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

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

// SDL_CloseAudioDevice waits for SDL's sound thread, which may wait on the
// sound server for ever: the close runs on a thread of its own and is waited
// for only so long (not at all in the background).
bool closeWithin(double waitPeriods, double waitSeconds)
{
    if (unfinishedClose.valid()) {
        if (unfinishedClose.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        unfinishedClose = {};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device = AudioDevice{};
    }
    if (device.id == 0) return true;
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::thread closer([id = device.id, closed = std::move(closed)]() mutable {
        SDL_CloseAudioDevice(id);
        SDL_TLSCleanup();   // SDL's per-thread data (its error text) of a thread it did not start
        closed.set_value();
    });
    const std::chrono::duration<double> wait(waitPeriods * device.fillPeriod + waitSeconds);
    if (done.wait_for(wait) != std::future_status::ready) {
        closer.detach();
        unfinishedClose = std::move(done);
        device.id = 0;   // the rest stays as the sound thread knows it
        return false;
    }
    closer.join();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = AudioDevice{};
    return true;
}
}

bool openAudioDevice(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained)
{
    if (!closeAudioDevice()) {
        openError = "the sound device being closed does not answer";
        return false;
    }
    // Real-time for SDL's sound thread through rtkit (an environment setting of the hint wins).
    SDL_SetHintWithPriority(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return failOpen(false);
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
    if (device.id == 0) return failOpen(true);
    obtained.rate = got.freq;
    obtained.channels = got.channels;
    obtained.bufferFrames = got.samples;
    device.fillPeriod = double(got.samples) / double(got.freq);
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

bool closeAudioDevice() { return closeWithin(closeWaitPeriods, closeWaitMargin); }

void closeAudioDeviceInBackground() { closeWithin(0.0, 0.0); }

bool audioDeviceLost() { return device.id != 0 && SDL_GetAudioDeviceStatus(device.id) == SDL_AUDIO_STOPPED; }

const char* audioDeviceError() { return openError.c_str(); }
