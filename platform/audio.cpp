#include "platform/audio.h"

#include <SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "platform/audio_pulse.h"
#include "platform/platform.h"
#include "platform/platform_state.h"

namespace {

// About 372 ms per fill call at 44.1 kHz (341 ms at 48 kHz), kept a power of
// two: SDL's own outputs (ALSA and the rest) cannot say what is being heard,
// and a long buffer is what keeps them from dropping out on a busy machine.
constexpr int bufferFramesAt48k = 16384;
constexpr int realTimePriorityCap = 10;   // enough to run ahead of every ordinary thread
constexpr int ratePerBuffer = 48000;
constexpr double closeWaitPeriods = 3.0;     // a close that takes longer than these fill periods
constexpr double closeWaitMargin = 2.0;      // and this many seconds more is left behind
// SDL's outputs other than its PulseAudio one, tried when no PulseAudio server
// answers and the user named none (SDL's PulseAudio code would only fail, or
// crash on a server that appeared meanwhile with no output).
constexpr const char* sdlOutputsBesidePulse = "pipewire,alsa,jack,sndio,dsp,arts,esd,nas";

// A close that did not finish in time: SDL's sound thread waits on a sound
// server that does not answer (a stopped PulseAudio). Nothing more is opened
// while it lasts, since the audio subsystem is still busy with it.
std::future<void> unfinishedClose;

static_assert(sizeof(SDL_AudioDeviceID) == sizeof(unsigned));
AudioDevice& device = platformState.audio;
std::string openError;   // the word on the last open that failed

// SDL's sound thread -> the program thread, after every fill (sequence-counted:
// odd while being written): the frames handed before and after it, and when.
struct SdlFills {
    std::atomic<uint32_t> sequence{0};
    std::atomic<int64_t> handedBefore{0};
    std::atomic<int64_t> handedAfter{0};
    std::atomic<int64_t> filledAt{0};
};
SdlFills sdlFills;

// Keeps SDL's word on why, then shuts what was started (the audio subsystem, when it started).
bool failOpen(bool audioStarted)
{
    openError = std::string("SDL: ") + SDL_GetError();
    if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}
}

// SDL asks rtkit for real-time scheduling of its sound thread when the thread
// starts; the thread of our PulseAudio output asks it here. Where that was
// refused, the thread takes what the user's limits grant:
// real-time up to RLIMIT_RTPRIO, else the lowest nice value allowed. Quietly
// nothing where neither is.
void raiseAudioThreadPriority()
{
    const int policy = sched_getscheduler(0);
    if (policy == SCHED_FIFO || policy == SCHED_RR) return;
    // rtkit first, as SDL asks for its own sound thread (the thread of our PulseAudio output is not SDL's).
    const auto self = Sint64(syscall(SYS_gettid));
    if (SDL_LinuxSetThreadPriorityAndPolicy(self, SDL_THREAD_PRIORITY_TIME_CRITICAL, SCHED_RR) == 0 &&
        (sched_getscheduler(0) == SCHED_RR || sched_getscheduler(0) == SCHED_FIFO))
        return;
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

namespace {
// After every fill: the frames handed so far and the moment, for the estimate
// of what is heard (sequence-counted: odd while being written).
void publishFill(SdlFills& open, int64_t handedBefore, int64_t handedAfter)
{
    const uint32_t s = open.sequence.load(std::memory_order_relaxed);
    open.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    open.handedBefore.store(handedBefore, std::memory_order_relaxed);
    open.handedAfter.store(handedAfter, std::memory_order_relaxed);
    open.filledAt.store(performanceCounter(), std::memory_order_relaxed);
    open.sequence.store(s + 2, std::memory_order_release);
}

void sdlCallback(void* userdata, Uint8* stream, int length)
{
    auto* open = static_cast<AudioDevice*>(userdata);
    if (!open->priorityRaised) {
        open->priorityRaised = true;
        raiseAudioThreadPriority();
    }
    const int frames = length / int(sizeof(float)) / open->channels;
    open->fill(open->user, reinterpret_cast<float*>(stream), frames);
    const int64_t before = sdlFills.handedAfter.load(std::memory_order_relaxed);
    publishFill(sdlFills, before, before + frames);
}

// What SDL's outputs hear: what was just filled is heard after the buffer the
// device still holds, moving on with the clock until the next fill.
int64_t sdlFramesHeard(const AudioDevice& device)
{
    const SdlFills& open = sdlFills;
    int64_t before, after, at;
    for (;;) {
        const uint32_t s = open.sequence.load(std::memory_order_acquire);
        before = open.handedBefore.load(std::memory_order_relaxed);
        after = open.handedAfter.load(std::memory_order_relaxed);
        at = open.filledAt.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((s & 1) == 0 && s == open.sequence.load(std::memory_order_relaxed)) break;
    }
    if (after == 0) return 0;
    const double elapsed = double(performanceCounter() - at) / double(performanceFrequency());
    const int64_t moved = int64_t(std::max(0.0, elapsed) * device.rate);
    return std::max<int64_t>(0, std::min(before + moved, after) - device.bufferFrames);
}

// Sizes in 64 bits; the largest power of two that SDL's 16-bit count holds ends the doubling.
Uint16 bufferFramesFor(int rate)
{
    constexpr int64_t largest = 32768;
    int64_t frames = bufferFramesAt48k;
    while (frames < largest && frames * ratePerBuffer < int64_t(rate) * bufferFramesAt48k) frames *= 2;
    return Uint16(frames);
}

void forgetDevice()
{
    device.id = 0;
    device.pulse = false;
    device.fill = nullptr;
    device.user = nullptr;
    device.channels = 0;
    device.rate = 0;
    device.bufferFrames = 0;
    device.fillPeriod = 0.0;
    device.priorityRaised = false;
}

// SDL_CloseAudioDevice waits for SDL's sound thread, which may wait on the
// sound server for ever: the close runs on a thread of its own and is waited
// for only so long (not at all in the background).
bool closeWithin(double waitPeriods, double waitSeconds)
{
    if (device.pulse) {
        pulseClose();
        forgetDevice();
        return true;
    }
    if (unfinishedClose.valid()) {
        if (unfinishedClose.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        unfinishedClose = {};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        forgetDevice();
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
    forgetDevice();
    return true;
}

// The user's choice of SDL output; empty when none. PulseAudio is ours to
// drive when none is named or the list names PulseAudio or PipeWire.
std::string namedOutputs()
{
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    return named ? named : "";
}

bool pulseWanted(const std::string& named)
{
    return named.empty() || named.find("pulse") != std::string::npos || named.find("pipewire") != std::string::npos;
}

bool openThroughSdl(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained,
                    bool besidePulse)
{
    // Real-time for SDL's sound thread through rtkit (an environment setting of the hint wins).
    SDL_SetHintWithPriority(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1", SDL_HINT_DEFAULT);
    if (besidePulse) SDL_SetHint(SDL_HINT_AUDIODRIVER, sdlOutputsBesidePulse);
    const int started = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (besidePulse) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (started != 0) return failOpen(false);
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
    sdlFills.handedBefore = 0;   // the device is paused: no fill runs yet
    sdlFills.handedAfter = 0;
    obtained.rate = got.freq;
    obtained.channels = got.channels;
    obtained.bufferFrames = got.samples;
    obtained.latencyFrames = got.samples;
    device.rate = got.freq;
    device.bufferFrames = got.samples;
    device.fillPeriod = double(got.samples) / double(got.freq);
    return true;
}
}

bool openAudioDevice(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained)
{
    if (!closeAudioDevice()) {
        openError = "the sound device being closed does not answer";
        return false;
    }
    const std::string named = namedOutputs();
    if (pulseWanted(named)) {
        switch (pulseOpen(rate, channels, fill, user, obtained, openError)) {
        case PulseOpen::Opened:
            device.pulse = true;
            device.rate = obtained.rate;
            device.channels = channels;
            device.bufferFrames = obtained.latencyFrames;
            device.fillPeriod = double(obtained.bufferFrames) / double(obtained.rate);
            return true;
        case PulseOpen::Failed: return false;   // SDL's PulseAudio code would crash on this server
        case PulseOpen::NoServer:
            if (named.find("pulse") != std::string::npos && named.find(',') == std::string::npos) {
                openError = "PulseAudio: no sound server answers";
                return false;
            }
            break;
        }
    }
    return openThroughSdl(rate, channels, fill, user, obtained, named.empty());
}

void resumeAudioDevice()
{
    if (device.pulse) pulseResume();
    else if (device.id != 0) SDL_PauseAudioDevice(device.id, 0);
}

void pauseAudioDevice()
{
    if (device.pulse) pulsePause();
    else if (device.id != 0) SDL_PauseAudioDevice(device.id, 1);
}

bool closeAudioDevice() { return closeWithin(closeWaitPeriods, closeWaitMargin); }

void closeAudioDeviceInBackground() { closeWithin(0.0, 0.0); }

bool audioDeviceLost()
{
    if (device.pulse) return pulseLost();
    return device.id != 0 && SDL_GetAudioDeviceStatus(device.id) == SDL_AUDIO_STOPPED;
}

int64_t audioFramesHeard()
{
    if (device.pulse) return pulseFramesHeard();
    return device.id != 0 ? sdlFramesHeard(device) : 0;
}

bool audioDeviceOpen() { return device.pulse || device.id != 0; }

bool audioDeviceReportsHeard() { return device.pulse; }

const char* audioDeviceError() { return openError.c_str(); }
