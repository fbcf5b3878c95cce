#include "timing/music_track.h"

#include <fftw3.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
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

float monoSample(const DecodedTrack& track, int64_t frame, int64_t readable)
{
    if (frame < 0 || frame >= readable || frame >= track.frames()) return 0.0f;
    const int16_t* at = track.samples.data() + frame * track.channels;
    int sum = 0;
    for (int c = 0; c < track.channels; ++c) sum += at[c];
    return float(sum) * sampleScale / float(track.channels);
}

constexpr int maxReadBytes = 1 << 16;
constexpr ogg_int64_t maxTrackSamples = ogg_int64_t(1) << 27;   // 256 MB: 25 minutes of 44.1 kHz stereo

}

struct OggStream {
    OggVorbis_File file;
    size_t filled = 0;  // samples (not frames) decoded so far
};

OggStream* openOggStream(const char* path, DecodedTrack& track)
{
    track = DecodedTrack{};
    auto* stream = new OggStream;
    if (ov_fopen(path, &stream->file) != 0) {
        delete stream;
        return nullptr;
    }
    vorbis_info* info = ov_info(&stream->file, -1);
    const ogg_int64_t total = ov_pcm_total(&stream->file, -1);
    if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > kMaxPlayableRate || total <= 0) {
        closeOggStream(stream);
        return nullptr;
    }
    track.rate = int(info->rate);
    track.channels = info->channels;
    // The stated length comes from the file's last page and may be damaged:
    // a longer claim is cut to the limit (a shorter true length is found while
    // decoding), and memory that cannot be had makes the file unplayable.
    const size_t frames = size_t(std::min<ogg_int64_t>(total, maxTrackSamples / track.channels));
    try {
        track.samples.resize(frames * size_t(track.channels));   // left unwritten until decoded
    } catch (const std::bad_alloc&) {
        track = DecodedTrack{};
        closeOggStream(stream);
        return nullptr;
    }
    return stream;
}

// Every link of the stream that keeps the first link's format is read.
int64_t decodeOggChunk(OggStream& stream, DecodedTrack& track, bool& done)
{
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    const size_t channels = size_t(track.channels);
    done = false;
    for (;;) {
        const size_t roomBytes = (track.samples.size() - stream.filled) * sizeof(int16_t);
        if (roomBytes == 0) break;
        int link = 0;
        const long got = ov_read(&stream.file, reinterpret_cast<char*>(track.samples.data() + stream.filled),
                                 int(std::min<size_t>(roomBytes, maxReadBytes)), bigEndian, 2, 1, &link);
        if (got == OV_HOLE) continue;  // a gap in the data: keep reading
        if (got <= 0) break;           // end of stream or a broken one
        vorbis_info* info = ov_info(&stream.file, link);
        if (!info || info->channels != track.channels || info->rate != track.rate) break;
        stream.filled += size_t(got) / sizeof(int16_t);
        return int64_t(stream.filled / channels);
    }
    done = true;
    return int64_t(stream.filled / channels);
}

void closeOggStream(OggStream* stream)
{
    if (!stream) return;
    ov_clear(&stream->file);
    delete stream;
}

bool decodeOggFile(const char* path, DecodedTrack& track)
{
    OggStream* stream = openOggStream(path, track);
    if (!stream) return false;
    bool done = false;
    int64_t frames = 0;
    while (!done) frames = decodeOggChunk(*stream, track, done);
    closeOggStream(stream);
    track.samples.resize(size_t(frames) * size_t(track.channels));
    if (frames == 0) {
        track = DecodedTrack{};
        return false;
    }
    return true;
}

void computeSpectrumAt(const DecodedTrack& track, int64_t sample, float* out, float gain, int64_t readable)
{
    SpectrumAnalyser& a = analyser();
    const int64_t first = sample - spectrumWindow / 2;
    for (int i = 0; i < spectrumWindow; ++i) a.input[i] = monoSample(track, first + i, readable) * a.window[i];
    fftwf_execute(a.plan);
    const float scale = amplitudeScale * gain;
    for (int k = 0; k < spectrumSize; ++k) {
        const float amplitude = std::hypot(a.output[k][0], a.output[k][1]) * scale;
        out[k] = std::min(std::sqrt(amplitude), 1.0f);
    }
}
