#include "timing/music_track.h"

#include <fftw3.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr float sampleScale = 1.0f / 32768.0f;
// A Hann-windowed sine of amplitude A on a bin has magnitude A * N / 4.
constexpr float amplitudeScale = 4.0f / spectrumWindow;

struct SpectrumAnalyser {
    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;
    float window[spectrumWindow];

    SpectrumAnalyser()
    {
        input = fftwf_alloc_real(spectrumWindow);
        output = fftwf_alloc_complex(spectrumWindow / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(spectrumWindow, input, output, FFTW_ESTIMATE);
        for (int i = 0; i < spectrumWindow; ++i)
            window[i] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / spectrumWindow));
    }
    ~SpectrumAnalyser()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(output);
        fftwf_free(input);
    }
};

SpectrumAnalyser& analyser()
{
    static SpectrumAnalyser shared;
    return shared;
}

float monoSample(const DecodedTrack& track, int64_t frame)
{
    if (frame < 0 || frame >= track.frames()) return 0.0f;
    const int16_t* at = track.samples.data() + frame * track.channels;
    int sum = 0;
    for (int c = 0; c < track.channels; ++c) sum += at[c];
    return float(sum) * sampleScale / float(track.channels);
}

// Reads every link of the stream that keeps the first link's format.
void readAllSamples(OggVorbis_File& file, DecodedTrack& track)
{
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    track.samples.resize(size_t(std::max<ogg_int64_t>(total, 0)) * size_t(track.channels));
    size_t filled = 0;
    for (;;) {
        if (filled == track.samples.size()) track.samples.resize(filled + size_t(track.rate) * size_t(track.channels));
        const size_t roomBytes = (track.samples.size() - filled) * sizeof(int16_t);
        int link = 0;
        long got = ov_read(&file, reinterpret_cast<char*>(track.samples.data() + filled),
                           int(std::min<size_t>(roomBytes, 1 << 16)), bigEndian, 2, 1, &link);
        if (got == OV_HOLE) continue;  // a gap in the data: keep reading
        if (got <= 0) break;           // end of stream or a broken one
        vorbis_info* info = ov_info(&file, link);
        if (!info || info->channels != track.channels || info->rate != track.rate) break;
        filled += size_t(got) / sizeof(int16_t);
    }
    filled -= filled % size_t(track.channels);
    track.samples.resize(filled);
    track.samples.shrink_to_fit();
}

}

bool decodeOggFile(const char* path, DecodedTrack& track)
{
    track = DecodedTrack{};
    OggVorbis_File file;
    if (ov_fopen(path, &file) != 0) return false;
    vorbis_info* info = ov_info(&file, -1);
    if (info && info->channels > 0 && info->rate > 0) {
        track.rate = int(info->rate);
        track.channels = info->channels;
        readAllSamples(file, track);
    }
    ov_clear(&file);
    if (track.frames() == 0) {
        track = DecodedTrack{};
        return false;
    }
    return true;
}

void computeSpectrumAt(const DecodedTrack& track, int64_t sample, float* out, float gain)
{
    SpectrumAnalyser& a = analyser();
    const int64_t first = sample - spectrumWindow / 2;
    for (int i = 0; i < spectrumWindow; ++i) a.input[i] = monoSample(track, first + i) * a.window[i];
    fftwf_execute(a.plan);
    const float scale = amplitudeScale * gain;
    for (int k = 0; k < spectrumSize; ++k) {
        const float amplitude = std::hypot(a.output[k][0], a.output[k][1]) * scale;
        out[k] = std::min(std::sqrt(amplitude), 1.0f);
    }
}
