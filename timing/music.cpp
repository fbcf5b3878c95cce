// The sound track player. The file is decoded into memory by a decoding
// thread that starts at start-up and runs far ahead of playback (a few
// seconds for the whole track), so the audio thread only copies samples (with
// the volume ramp) and never waits: a slow frame on the program thread cannot
// make the sound stutter. Should playback ever catch up with the decoder, the
// device gets silence and the position holds until the samples are there.
//
// Threads: the program thread asks for seeks, volumes, pauses and holds
// through atomics; the audio thread records, piece by piece, which track
// frames went to which frames of the device (a ring the program thread reads
// back to the frame the device says is heard). Each device opened counts its
// frames from 0 (an epoch the audio thread takes up at its first fill, which
// through PulseAudio may come before the open returns).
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
constexpr double stalledAfterPeriods = 2.0;    // no fill call for this many fill periods ...
constexpr double stalledAfterSeconds = 0.25;   // ... and this long: the device has stalled
constexpr double startRampSeconds = volumeRampSeconds;   // every stop and start of the sound ramps so
}

// A stretch of what was handed to the device: from device frame `deviceStart`
// on, the track from `trackStart`, moving on frame by frame or held there.
struct HandedPiece {
    int64_t deviceStart = 0;
    int64_t trackStart = 0;
    bool moving = false;
    uint32_t generation = 0;   // the seek it follows
    uint32_t epoch = 0;        // the device it went to
    float gain = 1.0f;         // the volume's gain at its start
};
constexpr int kPieces = 4096;   // several seconds of fills, far more than any device holds

struct MusicPlayer {
    DecodedTrack track;     // sized at start-up; filled by the decoder
    int latencyFrames = 0;  // frames the device holds between a fill and its being heard
    int fillFrames = 0;     // frames per fill call (about)

    // decoding thread -> the others
    std::thread decoder;
    std::atomic<int64_t> decodedFrames{0};  // frames before this one may be read
    std::atomic<int64_t> totalFrames{0};    // the track's length (the true one once decoded)
    std::atomic<bool> stopDecoding{false};

    // program thread -> audio thread
    std::atomic<int64_t> seekTarget{0};
    std::atomic<uint32_t> seekGeneration{0};
    std::atomic<int> volume{fullVolume};
    std::atomic<bool> holdRequested{true};    // before the start, paused or stopping: ramp down and hold
    std::atomic<bool> trackReady{false};      // the track is in place: the audio thread may read it
    std::atomic<uint32_t> deviceEpoch{0};     // counts the devices opened; the frames of each count from 0
    std::atomic<int> deviceChannels{0};       // the channels of the device being opened
    std::atomic<int> startVolume{fullVolume}; // >= 0: the next fill starts at this volume (the start, a new device)

    // audio thread only (set by the program thread while the device is paused)
    int64_t cursor = 0;             // next frame to hand to the device (counts on past the end in silence)
    int64_t handed = 0;             // frames handed to this device so far
    uint32_t fillEpoch = UINT32_MAX; // the device these fills go to
    uint32_t appliedGeneration = 0;
    float gain = 1.0f;              // the volume's gain
    float gainStep = 0.0f;          // largest gain change per frame
    float run = 0.0f;               // 0 held .. 1 playing: the ramp of every stop and start
    float runStep = 0.0f;
    bool pieceMoving = false;

    // audio thread -> program thread
    HandedPiece pieces[kPieces];
    std::atomic<uint64_t> pieceCount{0};     // pieces before this one may be read
    std::atomic<int64_t> handedTotal{0};     // frames handed when the last fill ended
    std::atomic<int64_t> publishedAt{0};     // performance counter at that moment
    std::atomic<int64_t> heldFrom{-1};       // device frame from which the sound is held silent; < 0 while not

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
    return std::string("No sound device: the sound output could not be opened (") + audioDeviceError() + ").";
}

std::string noFileText(const char* path)
{
    if (!path) return "No sound file: the sound track is not one the show can play.";
    return std::string("No sound file: '") + path + "' is missing or not an Ogg Vorbis track the show can play.";
}

// ---- audio thread ----

void startPiece(MusicPlayer& p, int64_t deviceFrame, bool moving)
{
    const uint64_t count = p.pieceCount.load(std::memory_order_relaxed);
    HandedPiece& piece = p.pieces[count % kPieces];
    piece.deviceStart = deviceFrame;
    piece.trackStart = p.cursor;
    piece.moving = moving;
    piece.generation = p.appliedGeneration;
    piece.gain = p.gain;
    piece.epoch = p.fillEpoch;
    p.pieceMoving = moving;
    p.pieceCount.store(count + 1, std::memory_order_release);
}

// Every stop and start is a ramp of a few milliseconds (`run`), so that none
// clicks: a pause or a stop ramps down and holds the track where the ramp
// ended; a seek ramps down, moves, ramps up; the first start ramps up.
void fillFromTrack(void* user, float* out, int frames)
{
    MusicPlayer& p = *static_cast<MusicPlayer*>(user);
    const uint32_t epoch = p.deviceEpoch.load(std::memory_order_acquire);
    if (epoch != p.fillEpoch) {   // a new device: its frames count from 0, its sound starts from silence
        p.fillEpoch = epoch;
        p.handed = 0;
        p.run = 0.0f;
        p.pieceMoving = false;
        p.heldFrom.store(-1, std::memory_order_relaxed);
    }
    if (!p.trackReady.load(std::memory_order_acquire)) {   // nothing to play yet
        std::memset(out, 0, sizeof(float) * size_t(frames) * size_t(p.deviceChannels.load(std::memory_order_relaxed)));
        p.handed += frames;
        p.publishedAt.store(performanceCounter(), std::memory_order_release);
        return;
    }
    const uint32_t generation = p.seekGeneration.load(std::memory_order_acquire);
    const bool hold = p.holdRequested.load(std::memory_order_acquire);
    const float target = float(p.volume.load(std::memory_order_relaxed)) / float(fullVolume);
    const int channels = p.track.channels;
    const int64_t decoded = p.decodedFrames.load(std::memory_order_acquire);
    const int64_t total = p.totalFrames.load(std::memory_order_relaxed);
    const int16_t* samples = p.track.samples.data();
    // A new volume is reached over the whole fill, so that a fade set frame by
    // frame is heard as a smooth slope rather than in steps of a fill period.
    const int startVolume = p.startVolume.exchange(-1, std::memory_order_acq_rel);
    if (startVolume >= 0) p.gain = float(startVolume) / float(fullVolume);
    const float step = std::min(p.gainStep, std::fabs(target - p.gain) / float(std::max(frames, 1)));
    startPiece(p, p.handed, p.pieceMoving);
    for (int i = 0; i < frames; ++i, out += channels) {
        if (generation != p.appliedGeneration && p.run == 0.0f) {
            p.cursor = p.seekTarget.load(std::memory_order_relaxed);
            p.appliedGeneration = generation;
            startPiece(p, p.handed + i, false);
        }
        const bool audible = !hold && generation == p.appliedGeneration;
        p.run = audible ? std::min(1.0f, p.run + p.runStep) : std::max(0.0f, p.run - p.runStep);
        p.gain = p.gain < target ? std::min(target, p.gain + step) : std::max(target, p.gain - step);
        const bool moving = p.run > 0.0f && (p.cursor < decoded || p.cursor >= total);
        if (moving != p.pieceMoving) startPiece(p, p.handed + i, moving);
        if (!moving) {
            std::memset(out, 0, sizeof(float) * size_t(channels));
            if (p.run == 0.0f && p.heldFrom.load(std::memory_order_relaxed) < 0)
                p.heldFrom.store(p.handed + i, std::memory_order_release);
            continue;
        }
        p.heldFrom.store(-1, std::memory_order_relaxed);
        if (p.cursor < decoded) {
            const int16_t* in = samples + p.cursor * channels;
            const float level = sampleScale * p.gain * p.run;
            for (int c = 0; c < channels; ++c) out[c] = float(in[c]) * level;
        } else {
            std::memset(out, 0, sizeof(float) * size_t(channels));   // past the end
        }
        ++p.cursor;
    }
    p.handed += frames;
    p.handedTotal.store(p.handed, std::memory_order_release);
    p.publishedAt.store(performanceCounter(), std::memory_order_release);
}

// ---- program thread ----

// No fill call for a while: the device takes no samples (a stopped sound server).
bool deviceStalled(const MusicPlayer& p)
{
    const double since = double(performanceCounter() - p.publishedAt.load(std::memory_order_relaxed)) /
                         double(performanceFrequency());
    const double period = double(std::max(p.fillFrames, p.latencyFrames)) / double(p.track.rate);
    return since > std::max(stalledAfterPeriods * period, stalledAfterSeconds);
}

struct HeardState {
    int64_t frame = 0;
    float gain = 1.0f;
};

// The track's frame being heard: the device's own word on which of its frames
// is heard, looked up in the pieces handed to it. A seek not heard yet shows at
// once.
HeardState heardState(const MusicPlayer& p)
{
    const int64_t total = p.totalFrames.load(std::memory_order_relaxed);
    const uint32_t requested = p.seekGeneration.load(std::memory_order_acquire);
    const int64_t target = std::min(p.seekTarget.load(std::memory_order_relaxed), total);
    const uint64_t count = p.pieceCount.load(std::memory_order_acquire);
    const uint32_t epoch = p.deviceEpoch.load(std::memory_order_acquire);
    const float volumeGain = float(p.volume.load(std::memory_order_relaxed)) / float(fullVolume);
    if (count == 0 || p.pieces[(count - 1) % kPieces].epoch != epoch) return {target, volumeGain};
    const int64_t heard = audioFramesHeard();
    const uint64_t oldest = count > kPieces / 2 ? count - kPieces / 2 : 0;   // well clear of the one being written
    uint64_t at = count - 1;
    while (at > oldest && p.pieces[(at - 1) % kPieces].epoch == epoch && p.pieces[at % kPieces].deviceStart > heard)
        --at;
    const HandedPiece piece = p.pieces[at % kPieces];
    if (piece.generation != requested) return {target, piece.gain};
    const int64_t frame = piece.moving ? piece.trackStart + std::max<int64_t>(0, heard - piece.deviceStart)
                                       : piece.trackStart;
    return {std::min(frame, total), piece.gain};
}

void requestSeek(MusicPlayer& p, int64_t frame)
{
    p.seekTarget.store(frame, std::memory_order_relaxed);
    p.seekGeneration.fetch_add(1, std::memory_order_release);
}

// Waits until the device has played up to its frame `until`, no longer than
// `limit` seconds, nor once it stalls.
void waitUntilHeard(const MusicPlayer& p, int64_t until, double limit)
{
    const int64_t deadline = performanceCounter() + int64_t(limit * double(performanceFrequency()));
    while (audioFramesHeard() < until && performanceCounter() < deadline && !deviceStalled(p))
        std::this_thread::sleep_for(std::chrono::milliseconds(playOutPollMs));
}

// The sound ramped down and heard so, before the device goes (no click at the
// end). Only where the device says what it plays: elsewhere the ramp would be
// heard only after a buffer too long to wait for.
void rampDownBeforeClose(MusicPlayer& p)
{
    if (!p.playing || !audioDeviceReportsHeard() || audioDeviceLost() || deviceStalled(p)) return;
    p.holdRequested.store(true, std::memory_order_release);
    const double limit = double(p.latencyFrames + 2 * p.fillFrames) / p.track.rate + playOutMarginSeconds;
    const int64_t deadline = performanceCounter() + int64_t(limit * double(performanceFrequency()));
    while (p.heldFrom.load(std::memory_order_acquire) < 0 && performanceCounter() < deadline && !deviceStalled(p))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t heldFrom = p.heldFrom.load(std::memory_order_acquire);
    if (heldFrom >= 0) waitUntilHeard(p, heldFrom, limit);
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
    requestSeek(p, frame);
}

// The device's figures, and the ramps in frames of the track.
void takeFormat(MusicPlayer& p, const AudioDeviceFormat& format)
{
    p.latencyFrames = format.latencyFrames;
    p.fillFrames = format.bufferFrames;
}

// Before a device opens: the audio thread starts counting its frames afresh
// at its first fill (which may come before the open returns).
void newDevice(MusicPlayer& p, int channels)
{
    p.deviceChannels.store(channels);
    p.deviceEpoch.fetch_add(1, std::memory_order_release);
    p.publishedAt.store(performanceCounter());
}

// The default device, opened again in the track's format; the music goes on
// from `showTime` at the volume last set.
bool reopenDevice(MusicPlayer& p, double showTime)
{
    AudioDeviceFormat format;
    p.pausedFrame = -1;
    p.startVolume.store(p.volume.load());
    p.holdRequested.store(false);
    requestSeek(p, frameAt(p, showTime));
    newDevice(p, p.track.channels);
    if (!openAudioDevice(p.track.rate, p.track.channels, fillFromTrack, &p, format)) return false;
    takeFormat(p, format);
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
    newDevice(*p, mixingChannels);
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
    p->gainStep = float(1.0 / (volumeRampSeconds * p->track.rate));
    p->runStep = float(1.0 / (startRampSeconds * p->track.rate));
    if (format.rate != p->track.rate || format.channels != p->track.channels) {
        newDevice(*p, p->track.channels);
        openDeviceOrExit(p->track.rate, p->track.channels, p, format);
    }
    takeFormat(*p, format);
    p->trackReady.store(true, std::memory_order_release);   // the device now has the track's channels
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
    requestSeek(*player, 0);
    player->startVolume.store(player->volume.load());
    player->holdRequested.store(false, std::memory_order_release);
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

// The sound ramps down at once (a few milliseconds after what the device
// already holds) and holds the track where the ramp ended; the position holds
// at the frame heard now. On resume the sound ramps up from the frame where it
// stopped, so that nothing is heard twice (a seek while paused moves it).
void pauseMusic()
{
    if (!player || !player->playing || player->pausedFrame >= 0) return;
    player->pausedFrame = heardState(*player).frame;
    player->holdRequested.store(true, std::memory_order_release);
}

void resumeMusic()
{
    if (!player || player->pausedFrame < 0) return;
    player->pausedFrame = -1;
    player->holdRequested.store(false, std::memory_order_release);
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
    if (player && player->playing && player->pausedFrame < 0 && !musicFinished()) {
        MusicPlayer& p = *player;
        // What the device holds, then the next fill, which takes up the volume last set.
        const int64_t target = p.handedTotal.load(std::memory_order_acquire) + p.fillFrames;
        const double limit = 3.0 * std::max(p.latencyFrames, p.fillFrames) / p.track.rate + playOutMarginSeconds;
        waitUntilHeard(p, target, limit);
    }
    stopMusic();
}

void stopMusic()
{
    if (player) rampDownBeforeClose(*player);
    releasePlayer(closeAudioDevice());
}
