// A decoded music track in memory and its spectrum, with no sound device:
// what the player plays and what an offline (video-capture) run analyses.
//  - decodeOggFile: reads a whole Ogg Vorbis file into 16-bit interleaved
//    samples at the file's own rate and channel count. False when the file is
//    missing, is not Ogg Vorbis, or holds no samples (track left empty).
//  - computeSpectrumAt: the 512 magnitudes (0..1) of the 1024 samples centred
//    on `sample` (channels mixed to mono, Hann window, times `gain`); samples
//    outside the track count as silence, so a position past the end gives 0.
//    Scale: a full-scale sine on a bin gives 1, between two bins about 0.85.
//    Bin k holds the frequency k * rate / 1024. Uses one shared FFT plan made
//    on the first call: call it from one thread only (the program thread).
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

void computeSpectrumAt(const DecodedTrack& track, int64_t sample, float* out, float gain = 1.0f);
