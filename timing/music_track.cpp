#include "timing/music_track.h"

#include <fftw3.h>
#include <vorbis/vorbisfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "platform/data_file.h"
#include "platform/memory_shortage.h"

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
// The largest track file read: 25 minutes at Vorbis's highest bit rate are below 100 MB.
constexpr int64_t kMaxTrackFileBytes = int64_t(256) << 20;

}

struct OggStream {
    OggVorbis_File file;
    size_t filled = 0;  // samples (not frames) decoded so far
    std::vector<unsigned char> bytes;   // the whole file, when it is read from memory
    size_t at = 0;                      // where in `bytes` the decoder reads
};

namespace {

// The file read from memory: libvorbisfile's four callbacks.
size_t readFromMemory(void* into, size_t size, size_t count, void* source)
{
    auto& s = *static_cast<OggStream*>(source);
    const size_t wanted = size * count;
    const size_t given = std::min(wanted, s.bytes.size() - s.at);
    std::memcpy(into, s.bytes.data() + s.at, given);
    s.at += given;
    return size ? given / size : 0;
}

int seekInMemory(void* source, ogg_int64_t offset, int whence)
{
    auto& s = *static_cast<OggStream*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(s.at) : ogg_int64_t(s.bytes.size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(s.bytes.size())) return -1;
    s.at = size_t(to);
    return 0;
}

long tellInMemory(void* source) { return long(static_cast<OggStream*>(source)->at); }

// The whole of a file openDataFile opened (a regular file within the track's
// bound), or false (unreadable, no memory); the file stays open.
bool readWholeFile(std::FILE* file, std::vector<unsigned char>& bytes)
{
    struct stat about{};
    bool whole = fstat(fileno(file), &about) == 0 && about.st_size > 0;
    if (whole) {
        try {
            bytes.resize(size_t(about.st_size));
            whole = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        } catch (const std::bad_alloc&) {
            whole = false;
        }
    }
    if (!whole) std::vector<unsigned char>().swap(bytes);
    return whole;
}

// Opens the file and reads its format and the frames it states (cut to the
// limit); null where it is no playable track. `track` gets the format only.
// inMemory: the whole file is read first and decoded from memory, so that the
// file changing on disk meanwhile (rewritten, truncated) does not reach the
// sound; where the memory for it cannot be had, it is read as it goes.
OggStream* openOggFile(const char* path, DecodedTrack& track, size_t& frames, bool inMemory = false)
{
    track = DecodedTrack{};
    DataFileStatus status = DataFileStatus::Ok;
    std::FILE* file = openDataFile(path, kMaxTrackFileBytes, status);
    if (!file) return nullptr;   // also a FIFO, a device or a folder in its place, or a file too big
    auto* stream = new OggStream;
    const ov_callbacks fromMemory{readFromMemory, seekInMemory, [](void*) { return 0; }, tellInMemory};
    bool opened = false;
    if (inMemory && readWholeFile(file, stream->bytes)) {
        std::fclose(file);
        opened = ov_open_callbacks(stream, &stream->file, nullptr, 0, fromMemory) == 0;
    } else {
        std::rewind(file);
        opened = ov_open_callbacks(file, &stream->file, nullptr, 0, OV_CALLBACKS_DEFAULT) == 0;
        if (!opened) std::fclose(file);   // on failure it stays the caller's
    }
    if (!opened) {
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
    // decoding).
    frames = size_t(std::min<ogg_int64_t>(total, maxTrackSamples / track.channels));
    return stream;
}
}

OggStream* openOggStream(const char* path, DecodedTrack& track)
{
    size_t frames = 0;
    OggStream* stream = openOggFile(path, track, frames, true);
    if (!stream) return nullptr;
    // Memory that cannot be had ends the program with that reason: the file
    // itself is fine.
    const size_t bytes = frames * size_t(track.channels) * sizeof(int16_t);
    try {
        track.samples.resize(frames * size_t(track.channels));   // left unwritten until decoded
    } catch (const std::bad_alloc&) {
        track = DecodedTrack{};
        closeOggStream(stream);
        throw NotEnoughMemory("the sound track (" + std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB)");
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

namespace {
constexpr int64_t kKeptFrames = 1 << 16;   // room for the window and one decoded packet
constexpr int64_t kSeekDistance = 8192;    // farther ahead, seeking costs less than decoding
}

struct TrackSpectrum {
    OggStream* stream = nullptr;
    DecodedTrack kept;        // frames [first, first + stream->filled / channels) of the track
    int64_t first = 0;
    int64_t limit = 0;        // the frames the whole decode would keep at most
    bool done = false;
};

namespace {

// Drops the frames before `from` that are kept, moving the rest to the front.
void dropKeptBefore(TrackSpectrum& track, int64_t from)
{
    const size_t channels = size_t(track.kept.channels);
    const int64_t decoded = track.first + int64_t(track.stream->filled / channels);
    const int64_t start = std::clamp(from, track.first, decoded);
    const size_t dropped = size_t(start - track.first) * channels;
    std::copy(track.kept.samples.begin() + ptrdiff_t(dropped),
              track.kept.samples.begin() + ptrdiff_t(track.stream->filled), track.kept.samples.begin());
    track.stream->filled -= dropped;
    track.first = start;
}

// Decodes on until the frames [from, to) are kept or the track ends.
void keepFrames(TrackSpectrum& track, int64_t from, int64_t to)
{
    const size_t channels = size_t(track.kept.channels);
    const int64_t decoded = track.first + int64_t(track.stream->filled / channels);
    if (from >= track.limit) {   // past the end: silence, nothing to decode
        track.stream->filled = 0;
        track.first = from;
        track.done = true;
        return;
    }
    if (from < track.first || from > decoded + kSeekDistance) {
        // Backwards or far ahead: a seek gives the samples a decode from the
        // start would give; where it cannot, the decode starts again.
        const bool sought = ov_pcm_seek(&track.stream->file, from) == 0;
        if (!sought) ov_raw_seek(&track.stream->file, 0);
        track.stream->filled = 0;
        track.first = sought ? from : 0;
        track.done = false;
    }
    while (!track.done && track.first + int64_t(track.stream->filled / channels) < to) {
        if (track.stream->filled == track.kept.samples.size()) dropKeptBefore(track, from);
        // never past the length the whole decode keeps
        const int64_t room = std::min(kKeptFrames, track.limit - track.first);
        track.kept.samples.resize(size_t(room) * channels);
        decodeOggChunk(*track.stream, track.kept, track.done);
    }
}

}  // namespace

TrackSpectrum* openTrackSpectrum(const char* path)
{
    auto* track = new TrackSpectrum;
    size_t frames = 0;
    track->stream = openOggFile(path, track->kept, frames);   // only a short stretch is ever kept
    if (!track->stream) {
        delete track;
        return nullptr;
    }
    track->limit = int64_t(frames);
    keepFrames(*track, 0, 1);
    if (track->stream->filled == 0) {   // no samples
        closeTrackSpectrum(track);
        return nullptr;
    }
    return track;
}

void trackSpectrumAt(TrackSpectrum& track, int64_t sample, float* out)
{
    const int64_t first = sample - spectrumWindow / 2;
    keepFrames(track, std::max<int64_t>(first, 0), first + spectrumWindow);
    const int64_t readable = int64_t(track.stream->filled / size_t(track.kept.channels));
    // Before the start of the track counts as silence; so does what lies
    // beyond the decoded frames (the track's end).
    computeSpectrumAt(track.kept, sample - track.first, out, 1.0f, readable);
}

int trackSpectrumRate(const TrackSpectrum& track) { return track.kept.rate; }

void closeTrackSpectrum(TrackSpectrum* track)
{
    if (!track) return;
    closeOggStream(track->stream);
    delete track;
}
