// A decoded music track in memory and its spectrum, with no sound device:
// what the player plays and what an offline (video-capture) run analyses.
//  - decodeOggFile: reads a whole Ogg Vorbis file into 16-bit interleaved
//    samples at the file's own rate and channel count. False when the file is
//    missing, is not Ogg Vorbis, or holds no samples (track left empty).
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
#include <cstdint>
#include <vector>

constexpr int spectrumSize = 512;           // values in FrameInputs.spectrum
constexpr int spectrumWindow = 2 * spectrumSize; // FFT length, samples

struct DecodedTrack {
    int rate = 0;                  // samples per second per channel
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved, frames() * channels values

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};

bool decodeOggFile(const char* path, DecodedTrack& track);

// Step-wise decoding into a track sized up front, so that a player can start
// while the rest is still being read (another thread may read the frames
// already decoded, never the ones being written).
//  - openOggStream: opens the file and sizes `track` to the length the file
//    states, in silence, but to at most 2^27 samples (25 minutes of 44.1 kHz
//    stereo; a damaged length must not take all memory); null where
//    decodeOggFile would fail or the memory cannot be had.
//  - decodeOggChunk: decodes the next packet in place and returns the frames
//    decoded so far; `done` is set at the end of the stream, at a broken
//    stream or when the track is full (a file shorter than it states leaves
//    silence at its end: the returned count is then the true length).
//  - closeOggStream: releases the file.
struct OggStream;
OggStream* openOggStream(const char* path, DecodedTrack& track);
int64_t decodeOggChunk(OggStream& stream, DecodedTrack& track, bool& done);
void closeOggStream(OggStream* stream);

// `readable`: frames from there on count as silence (the part not yet decoded).
void computeSpectrumAt(const DecodedTrack& track, int64_t sample, float* out, float gain = 1.0f,
                       int64_t readable = INT64_MAX);
