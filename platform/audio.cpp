#include "platform/audio.h"

#include <SDL.h>

#include <cstdint>

#include "platform/platform_state.h"

namespace {

// About 186 ms per fill call at 44.1 kHz (171 ms at 48 kHz), kept a power of
// two. The sound server is handed one such buffer ahead: through PulseAudio a
// buffer of 1024 frames dropped out whenever other programs kept both cores
// busy, and 4096 still did now and then on a heavily loaded machine.
constexpr int bufferFramesAt48k = 8192;
constexpr int ratePerBuffer = 48000;

static_assert(sizeof(SDL_AudioDeviceID) == sizeof(unsigned));
AudioDevice& device = platformState.audio;

void sdlCallback(void* userdata, Uint8* stream, int length)
{
    auto* open = static_cast<AudioDevice*>(userdata);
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

void closeAudioDevice()
{
    if (device.id == 0) return;
    SDL_CloseAudioDevice(device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = AudioDevice{};
}

const char* audioDeviceError() { return SDL_GetError(); }
