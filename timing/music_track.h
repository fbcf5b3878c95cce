// A decoded music track in memory and its spectrum, with no sound device:
// what the player plays and what an offline (video-capture) run analyses.
//  - decodeOggFile: reads a whole Ogg Vorbis file into 16-bit interleaved
//    samples at the file's own rate and channel count. False when the file is
//    missing, is not Ogg Vorbis, states a rate above kMaxPlayableRate, or holds
//    no samples (track left empty).
//  - computeSpectrumAt: the 512 values (0..1) of the 1024 samples centred on
//    `sample` (channels mixed to mono, Hann window, times `gain`); samples
//    outside the track count as silence, so a position past the end gives 0.
//    Bin k holds the frequency k * rate / 1024. Each value is the square root
//    of the bin's amplitude, where a sine on the bin reads its own amplitude:
//    a full-scale sine gives 1 (about 0.92 between two bins), a sine of
//    amplitude 0.25 gives 0.5, and the faint high bins of a mix, where the
//    hi-hats ring at -40 dB or so, read 0.05 to 0.2 instead of 0.01, which
//    is enough to steer the folds visibly. Uses one shared FFT plan made on
//    the first call: call it from one thread only (the program thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

constexpr int spectrumSize = 512;           // values in FrameInputs.spectrum
constexpr int spectrumWindow = 2 * spectrumSize; // FFT length, samples

// Leaves new elements unwritten (int16_t samples get no value until decoded),
// so that room made for a stated length costs memory only where decoding has
// written: the pages of a large buffer are only made when first touched.
template <class T>
struct UnwrittenAllocator {
    using value_type = T;
    UnwrittenAllocator() = default;
    template <class U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>{}.deallocate(p, n); }
    template <class U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
    friend bool operator==(const UnwrittenAllocator&, const UnwrittenAllocator&) { return true; }
};

// Rates a sound device can play; a file stating another rate is not a sound file.
constexpr int kMaxPlayableRate = 384000;

struct DecodedTrack {
    int rate = 0;                  // samples per second per channel
    int channels = 0;
    std::vector<int16_t, UnwrittenAllocator<int16_t>> samples;  // interleaved, frames() * channels values

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};

// False also for a FIFO, a device or a folder in place of the file, and for a
// file larger than 256 MB (all read as "no playable track").
bool decodeOggFile(const char* path, DecodedTrack& track);

// Step-wise decoding into a track sized up front, so that a player can start
// while the rest is still being read (another thread may read the frames
// already decoded, never the ones being written).
//  - openOggStream: reads the whole file into memory first (a regular file of
//    up to 256 MB; others are read as they are decoded), so that the file
//    changing on disk later does not reach the sound; then sizes `track` to the length the file
//    states, but to at most 2^27 samples (25 minutes of 44.1 kHz stereo; a
//    damaged length must not take all memory). The samples are not written
//    ahead (only the decoded ones may be read), so memory follows the audio
//    decoded, not the length stated. Null where decodeOggFile would fail or
//    for a rate above kMaxPlayableRate; throws NotEnoughMemory (naming the
//    sound track) when the room for it cannot be had.
//  - decodeOggChunk: decodes the next packet in place and returns the frames
//    decoded so far; `done` is set at the end of the stream, at a broken
//    stream or when the track is full (a file shorter than it states leaves
//    room unread at its end: the returned count is then the true length).
//  - closeOggStream: releases the file.
struct OggStream;
OggStream* openOggStream(const char* path, DecodedTrack& track);
int64_t decodeOggChunk(OggStream& stream, DecodedTrack& track, bool& done);
void closeOggStream(OggStream* stream);

// `readable`: frames from there on count as silence (the part not yet decoded).
void computeSpectrumAt(const DecodedTrack& track, int64_t sample, float* out, float gain = 1.0f,
                       int64_t readable = INT64_MAX);

// The spectrum of a track file read as it goes, for runs that need only the
// spectrum (the offline show): a short stretch of decoded sound is kept
// instead of the whole track, and the values are those computeSpectrumAt gives
// on the whole decoded track.
//  - openTrackSpectrum: null where decodeOggFile would fail; it makes no room
//    for the whole track (a limited address space does not make the file look
//    missing).
//  - trackSpectrumAt: the spectrum around `sample`, at positions in any
//    order: a small step ahead decodes on, a large one or one back seeks.
//  - trackSpectrumRate: samples per second, to turn times into samples.
struct TrackSpectrum;
TrackSpectrum* openTrackSpectrum(const char* path);
void trackSpectrumAt(TrackSpectrum& track, int64_t sample, float* out);
int trackSpectrumRate(const TrackSpectrum& track);
void closeTrackSpectrum(TrackSpectrum* track);
