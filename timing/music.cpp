// The sound track player. The file is decoded into memory by a decoding
// thread that starts at start-up and runs far ahead of playback (a few
// seconds for the whole track), so the audio thread only copies samples (with
// the volume ramp) and never waits: a slow frame on the program thread cannot
// make the sound stutter. Should playback ever catch up with the decoder, the
// device gets silence and the position holds until the samples are there.
//
// Threads: the program thread asks for seeks and volumes through atomics; the
// audio thread publishes, after every fill call, which stretch of the track the
// listener hears during the next fill period (a sequence-counted record that
// the program thread re-reads if it caught the writer mid-way).
#include "timing/music.h"

#include "assets/data_location.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "shell/demo_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* musicPath = "music//[pELMAR] Tolmire.ogg";
constexpr const char* noDeviceTitle = "Project effect 3. Palquinor !  ";
constexpr const char* noFileTitle = "Project effect 3.1111 Palquinor !  ";
constexpr const char* runSilentlyText =
    "\n\nUncheck \"Music\" in the setup dialog, or start with --no-music, to run the show without sound."
    "\nProgram will now exit.";

constexpr int mixingRate = 44100;      // the device is first opened like this, then in the file's format
constexpr int mixingChannels = 2;
constexpr int maxChannels = 8;         // what the device layer can convert
constexpr double seekSampleRate = 44100.0;  // seeks count samples at this rate, whatever the file's
constexpr int fullVolume = 255;
constexpr double volumeRampSeconds = 0.005;  // a step of the whole range takes at least this long
constexpr float sampleScale = 1.0f / 32768.0f;
constexpr double playOutMarginSeconds = 0.25;  // beyond three device buffers, a stalled device is given up
constexpr int playOutPollMs = 5;
constexpr double stalledAfterPeriods = 2.0;    // no fill call for this many fill periods: the device has stalled
}

struct MusicPlayer {
    DecodedTrack track;     // sized at start-up; filled by the decoder
    int latencyFrames = 0;  // frames the device holds beyond the one being filled

    // decoding thread -> the others
    std::thread decoder;
    std::atomic<int64_t> decodedFrames{0};  // frames before this one may be read
    std::atomic<int64_t> totalFrames{0};    // the track's length (the true one once decoded)
    std::atomic<bool> stopDecoding{false};

    // program thread -> audio thread
    std::atomic<int64_t> seekTarget{0};
    std::atomic<uint32_t> seekGeneration{0};
    std::atomic<int> volume{fullVolume};

    // audio thread only (set by the program thread while the device is paused)
    int64_t cursor = 0;             // next frame to hand to the device (counts on past the end in silence)
    int64_t heardFloor = 0;         // no frame before the last seek target is reported
    uint32_t appliedGeneration = 0;
    float gain = 1.0f;
    float gainStep = 0.0f;          // largest gain change per frame
    float previousGainBefore = 1.0f; // the gain at the start of the fill before

    // audio thread -> program thread, sequence-counted (odd while being written)
    std::atomic<uint32_t> sequence{0};
    std::atomic<int64_t> heardFrom{0};     // frame heard when the fill call ended
    std::atomic<int64_t> heardUntil{0};    // the furthest frame the next fill period can reach
    std::atomic<int64_t> publishedAt{0};   // performance counter at that moment
    std::atomic<uint32_t> publishedGeneration{0};
    std::atomic<float> heardGainFrom{1.0f};   // the gain of what is heard until the next fill call,
    std::atomic<float> heardGainUntil{1.0f};  // from heardFrom to heardUntil

    bool playing = false;
    int64_t pausedFrame = -1;       // program thread: the frame heard when paused; < 0 while playing
    DeviceWatch deviceWatch;        // program thread
};

namespace {
// The player lives in demoState.musicSample: made at start-up and freed only by
// stopMusic, after the device is closed; never destroyed at process exit while
// the audio thread may still read it.
MusicPlayer*& player = demoState.musicSample;

[[noreturn]] void failStart(const std::string& text, const char* title)
{
    showMessageBox((text + runSilentlyText).c_str(), title, BoxButtons::Ok, BoxIcon::Information);
    endProcess(kExitFailure);
}

std::string noDeviceText()
{
    return std::string("No sound device: the sound output could not be opened (SDL: ") + audioDeviceError() + ").";
}

std::string noFileText(const char* path)
{
    if (!path) return "No sound file: the sound track is not one the show can play.";
    return std::string("No sound file: '") + path + "' is missing or not an Ogg Vorbis track the show can play.";
}

// ---- audio thread ----

void applyPendingSeek(MusicPlayer& p)
{
    const uint32_t generation = p.seekGeneration.load(std::memory_order_acquire);
    if (generation == p.appliedGeneration) return;
    p.cursor = p.seekTarget.load(std::memory_order_relaxed);
    p.heardFloor = p.cursor;
    p.appliedGeneration = generation;
}

void copyWithVolume(MusicPlayer& p, float* out, int frames)
{
    const float target = float(p.volume.load(std::memory_order_relaxed)) / float(fullVolume);
    const int channels = p.track.channels;
    const int64_t decoded = p.decodedFrames.load(std::memory_order_acquire);
    const int64_t total = p.totalFrames.load(std::memory_order_relaxed);
    const int16_t* samples = p.track.samples.data();
    // A new volume is reached over the whole fill, so that a fade set frame by
    // frame is heard as a smooth slope rather than in steps of a fill period.
    const float step = std::min(p.gainStep, std::fabs(target - p.gain) / float(std::max(frames, 1)));
    for (int i = 0; i < frames; ++i, out += channels) {
        p.gain = p.gain < target ? std::min(target, p.gain + step) : std::max(target, p.gain - step);
        if (p.cursor < decoded) {
            const int16_t* in = samples + p.cursor * channels;
            for (int c = 0; c < channels; ++c) out[c] = float(in[c]) * sampleScale * p.gain;
            ++p.cursor;
        } else {
            std::memset(out, 0, sizeof(float) * size_t(channels));
            if (p.cursor >= total) ++p.cursor;  // past the end; before it, wait for the decoder
        }
    }
}

// `gainBefore` is the gain at the start of this fill, that is at the end of the
// one before: the device's buffer of that fill is what is heard next, its gain
// going from previousGainBefore to gainBefore.
void publishHeardStretch(MusicPlayer& p, int64_t writeStart, float gainBefore)
{
    // What was just filled is heard after the frames the device still holds.
    const int64_t heardNow = std::max(writeStart - p.latencyFrames, p.heardFloor);
    const int64_t heardNext = std::max(p.cursor - p.latencyFrames, p.heardFloor);
    const uint32_t s = p.sequence.load(std::memory_order_relaxed);
    p.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    p.heardFrom.store(heardNow, std::memory_order_relaxed);
    p.heardUntil.store(heardNext, std::memory_order_relaxed);
    p.publishedAt.store(performanceCounter(), std::memory_order_relaxed);
    p.publishedGeneration.store(p.appliedGeneration, std::memory_order_relaxed);
    p.heardGainFrom.store(p.previousGainBefore, std::memory_order_relaxed);
    p.heardGainUntil.store(gainBefore, std::memory_order_relaxed);
    p.sequence.store(s + 2, std::memory_order_release);
    p.previousGainBefore = gainBefore;
}

void fillFromTrack(void* user, float* out, int frames)
{
    MusicPlayer& p = *static_cast<MusicPlayer*>(user);
    applyPendingSeek(p);
    const int64_t writeStart = p.cursor;
    const float gainBefore = p.gain;
    copyWithVolume(p, out, frames);
    publishHeardStretch(p, writeStart, gainBefore);
}

// ---- program thread ----

// No fill call for a while: the device takes no samples (a stopped sound server).
bool deviceStalled(const MusicPlayer& p)
{
    const double since = double(performanceCounter() - p.publishedAt.load(std::memory_order_relaxed)) /
                         double(performanceFrequency());
    return since > stalledAfterPeriods * double(p.latencyFrames) / double(p.track.rate);
}

struct HeardState {
    int64_t frame = 0;
    float gain = 1.0f;
};

HeardState heardState(const MusicPlayer& p)
{
    int64_t from, until, at;
    uint32_t generation;
    float gainFrom, gainUntil;
    for (;;) {
        const uint32_t before = p.sequence.load(std::memory_order_acquire);
        from = p.heardFrom.load(std::memory_order_relaxed);
        until = p.heardUntil.load(std::memory_order_relaxed);
        at = p.publishedAt.load(std::memory_order_relaxed);
        generation = p.publishedGeneration.load(std::memory_order_relaxed);
        gainFrom = p.heardGainFrom.load(std::memory_order_relaxed);
        gainUntil = p.heardGainUntil.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && before == p.sequence.load(std::memory_order_relaxed)) break;
    }
    const int64_t total = p.totalFrames.load(std::memory_order_relaxed);
    if (generation != p.seekGeneration.load(std::memory_order_acquire))  // seek not yet taken up
        return {std::min(p.seekTarget.load(std::memory_order_relaxed), total), gainUntil};
    const double elapsed = double(performanceCounter() - at) / double(performanceFrequency());
    const int64_t moved = int64_t(std::max(0.0, elapsed) * p.track.rate);
    const int64_t frame = std::min({from + moved, until, total});
    const double along = until > from ? double(std::min(frame, until) - from) / double(until - from) : 1.0;
    return {frame, gainFrom + float(along) * (gainUntil - gainFrom)};
}

void requestSeek(MusicPlayer& p, int64_t frame)
{
    p.seekTarget.store(frame, std::memory_order_relaxed);
    p.seekGeneration.fetch_add(1, std::memory_order_release);
}

// ---- decoding thread ----

void decodeRest(MusicPlayer* p, OggStream* stream)
{
    bool done = false;
    while (!done && !p->stopDecoding.load(std::memory_order_relaxed)) {
        const int64_t frames = decodeOggChunk(*stream, p->track, done);
        if (done) p->totalFrames.store(frames, std::memory_order_relaxed);
        p->decodedFrames.store(frames, std::memory_order_release);
    }
    closeOggStream(stream);
}

// ---- program thread ----

void openDeviceOrExit(int rate, int channels, MusicPlayer* user, AudioDeviceFormat& format)
{
    if (!openAudioDevice(rate, channels, fillFromTrack, user, format))
        failStart(noDeviceText(), noDeviceTitle);
}

bool playable(const DecodedTrack& track)
{
    return track.frames() > 0 && track.rate > 0 && track.rate <= kMaxPlayableRate && track.channels >= 1 &&
           track.channels <= maxChannels;
}

// A player whose device could not be closed in time: its sound thread may
// still reach it, so it is kept to the end of the process.
std::vector<MusicPlayer*> abandonedPlayers;

// Stops the decoder and frees the player, or keeps it to the end of the
// process when its device is not closed (its sound thread may still read it).
void releasePlayer(bool deviceClosed)
{
    if (player && player->decoder.joinable()) {
        player->stopDecoding.store(true);
        player->decoder.join();
    }
    if (deviceClosed) delete player;
    else if (player) abandonedPlayers.push_back(player);
    player = nullptr;
}

// A whole frame number, kept within the track.
int64_t frameWithin(const MusicPlayer& p, double frame)
{
    const int64_t total = p.totalFrames.load(std::memory_order_relaxed);
    return frame > 0.0 ? (frame < double(total) ? int64_t(frame) : total) : 0;
}

int64_t frameAt(const MusicPlayer& p, double seconds) { return frameWithin(p, std::floor(seconds * double(p.track.rate))); }

// Playback goes on from `frame`; while paused, from there on resume.
void moveTo(MusicPlayer& p, int64_t frame)
{
    if (p.pausedFrame >= 0) p.pausedFrame = frame;
    else requestSeek(p, frame);
}

// The default device, opened again in the track's format; the music goes on
// from `showTime` at the volume last set.
bool reopenDevice(MusicPlayer& p, double showTime)
{
    AudioDeviceFormat format;
    if (!openAudioDevice(p.track.rate, p.track.channels, fillFromTrack, &p, format)) return false;
    // The new device is paused: the audio thread's fields may be set here.
    p.latencyFrames = format.bufferFrames;
    p.gain = float(p.volume.load()) / float(fullVolume);
    p.previousGainBefore = p.gain;
    requestSeek(p, frameAt(p, showTime));
    resumeAudioDevice();
    return true;
}

// Opens the device as the sound library would start (44.1 kHz stereo), then
// loads the track; the device is reopened in the track's own format if needed.
void startPlayer(DecodedTrack* ready, const char* path)
{
    stopMusic();
    auto* p = new MusicPlayer;
    AudioDeviceFormat format;
    openDeviceOrExit(mixingRate, mixingChannels, p, format);
    OggStream* stream = nullptr;
    if (ready) p->track = std::move(*ready);
    else stream = openOggStream(path, p->track);
    if ((!ready && !stream) || !playable(p->track)) {
        closeOggStream(stream);
        closeAudioDevice();
        delete p;
        failStart(noFileText(path), noFileTitle);
    }
    p->totalFrames.store(p->track.frames());
    p->decodedFrames.store(ready ? p->track.frames() : 0);
    if (format.rate != p->track.rate || format.channels != p->track.channels)
        openDeviceOrExit(p->track.rate, p->track.channels, p, format);
    p->latencyFrames = format.bufferFrames;
    p->gainStep = float(1.0 / (volumeRampSeconds * p->track.rate));
    float firstSpectrum[spectrumSize];
    computeSpectrumAt(p->track, 0, firstSpectrum, 1.0f, 0);  // makes the FFT plan now, not in the first frame
    if (stream) p->decoder = std::thread(decodeRest, p, stream);
    player = p;
}

}

void startMusic() { startPlayer(nullptr, dataPath(musicPath).c_str()); }
void startMusicFile(const char* path) { startPlayer(nullptr, path); }
void startMusicTrack(DecodedTrack track) { startPlayer(&track, nullptr); }

void playMusic()
{
    if (!player || player->playing) return;
    // The device is still paused: the audio thread's fields may be set here.
    player->gain = float(player->volume.load()) / float(fullVolume);
    player->previousGainBefore = player->gain;
    requestSeek(*player, 0);
    player->playing = true;
    resumeAudioDevice();
}

namespace {
int64_t heardFrame(const MusicPlayer& p) { return p.pausedFrame >= 0 ? p.pausedFrame : heardState(p).frame; }
}

double musicTime()
{
    if (!player) return 0.0;
    return double(heardFrame(*player)) / double(player->track.rate);
}

void playMusicFrom(double seconds)
{
    if (player) moveTo(*player, frameAt(*player, seconds));
}

DeviceStep watchDevice(DeviceWatch& watch, bool deviceWorks, double clockReading)
{
    if (!watch.lost) {
        if (deviceWorks) return DeviceStep::Nothing;
        watch.lost = true;
        watch.nextAttempt = clockReading;
        return DeviceStep::ReportLoss;
    }
    if (watch.nextAttempt > clockReading + kReopenInterval) watch.nextAttempt = clockReading;   // the clock went back
    if (clockReading < watch.nextAttempt) return DeviceStep::Nothing;
    watch.nextAttempt = clockReading + kReopenInterval;
    return DeviceStep::TryReopen;
}

void deviceBack(DeviceWatch& watch) { watch.lost = false; }

bool keepMusicDevice(double showTime, double clockReading)
{
    if (!player || !player->playing) return player != nullptr;
    MusicPlayer& p = *player;
    switch (watchDevice(p.deviceWatch, !audioDeviceLost(), clockReading)) {
    case DeviceStep::Nothing: break;
    case DeviceStep::ReportLoss:
        std::fprintf(stderr, "%s: the sound device was lost; the show goes on without sound until one is back\n",
                     programName().c_str());
        closeAudioDeviceInBackground();   // not waited for: the frames go on
        break;
    case DeviceStep::TryReopen:
        if (reopenDevice(p, showTime)) {
            deviceBack(p.deviceWatch);
            std::fprintf(stderr, "%s: the sound is back at %.1f s\n", programName().c_str(), showTime);
        }
        break;
    }
    return !p.deviceWatch.lost;
}

double musicFrequency() { return player ? double(player->track.rate) : 0.0; }

bool musicFinished()
{
    if (!player) return true;
    return heardFrame(*player) >= player->totalFrames.load(std::memory_order_relaxed);
}

void copySpectrum(float* destination)
{
    if (!player) {
        std::fill(destination, destination + spectrumSize, 0.0f);
        return;
    }
    HeardState heard = heardState(*player);
    if (player->pausedFrame >= 0) heard.frame = player->pausedFrame;
    computeSpectrumAt(player->track, heard.frame, destination, player->playing ? heard.gain : 1.0f,
                      player->decodedFrames.load(std::memory_order_acquire));
}

void seekMusic(double seconds)
{
    if (!player) return;
    moveTo(*player, frameWithin(*player, std::trunc(seconds * seekSampleRate)));
}

void musicSpectrumAt(double seconds, float* destination)
{
    if (!player) {
        std::fill(destination, destination + spectrumSize, 0.0f);
        return;
    }
    const auto sample = static_cast<int64_t>(std::floor(seconds * player->track.rate));
    computeSpectrumAt(player->track, sample, destination, 1.0f, player->decodedFrames.load(std::memory_order_acquire));
}

// The device stops asking for sound; the position holds at the frame heard now
// and playback goes on from exactly there on resume (the few frames the device
// still held when paused are heard again).
void pauseMusic()
{
    if (!player || !player->playing || player->pausedFrame >= 0) return;
    player->pausedFrame = heardState(*player).frame;
    pauseAudioDevice();
}

void resumeMusic()
{
    if (!player || player->pausedFrame < 0) return;
    requestSeek(*player, player->pausedFrame);
    player->pausedFrame = -1;
    resumeAudioDevice();
}

bool musicPaused() { return player && player->pausedFrame >= 0; }

void setMusicVolume(double grey)
{
    const double volume = std::trunc(fullVolume - grey * fullVolume);
    const int clamped = volume > 0.0 ? (volume < fullVolume ? int(volume) : fullVolume) : 0;
    if (player) player->volume.store(clamped, std::memory_order_relaxed);
}

bool musicDecoded()
{
    return player && player->decodedFrames.load(std::memory_order_acquire) == player->totalFrames.load(std::memory_order_relaxed);
}

int musicVolume() { return player ? player->volume.load(std::memory_order_relaxed) : fullVolume; }

// What the device holds is heard out before it closes, so that the end of a
// fade is not cut: the next fill takes up the volume last set, and the position
// has to reach the end of that fill (or the track's end). Waits no longer than
// that should take plus a margin, should the device have stalled.
void stopMusicAfterPlayOut()
{
    if (player && player->playing && (player->deviceWatch.lost || audioDeviceLost() || deviceStalled(*player))) {
        // Nothing to play out, and a stalled device may never close: it is left to close by itself.
        closeAudioDeviceInBackground();
        releasePlayer(false);
        return;
    }
    if (player && player->playing && player->pausedFrame < 0) {
        MusicPlayer& p = *player;
        const int64_t nextFillEnd = p.heardUntil.load(std::memory_order_relaxed) + 2 * int64_t(p.latencyFrames);
        const int64_t target = std::min(nextFillEnd, p.totalFrames.load(std::memory_order_relaxed));
        const double limit = 3.0 * p.latencyFrames / p.track.rate + playOutMarginSeconds;
        const int64_t deadline = performanceCounter() + int64_t(limit * double(performanceFrequency()));
        while (heardState(p).frame < target && performanceCounter() < deadline && !deviceStalled(p))
            std::this_thread::sleep_for(std::chrono::milliseconds(playOutPollMs));
    }
    stopMusic();
}

void stopMusic() { releasePlayer(closeAudioDevice()); }
