/*
 * Checks the generated music by decoding the Ogg Vorbis file back to float samples and measuring
 * them. The fixture decodes the full track once, and its tests only read that shared copy to check
 * format, loudness, kick timing and hat level. Kick timing comes from a low-passed energy curve,
 * hat level from two bins of a Fourier transform. The excerpt tests render short files of their
 * own to compare two runs byte for byte.
 */
#include <gtest/gtest.h>

#include <fftw3.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datagen/soundtrack.h"

namespace {

namespace fs = std::filesystem;

// Samples of one decoded file, with left and right of equal length. A rate of 0 means that the
// file could not be opened, and seconds() then gives 0 instead of dividing by zero.
struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<float> left, right;
    double seconds() const { return rate ? static_cast<double>(left.size()) / rate : 0.0; }
};

Decoded decode(const std::string& path)
{
    Decoded d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return d;
    const vorbis_info* info = ov_info(&file, -1);
    d.rate = info->rate;
    d.channels = info->channels;
    int section = 0;
    float** pcm = nullptr;
    long n;
    // The result is the number of frames per channel: 0 at the end, negative on an error, and both
    // end the loop. The pcm buffers belong to the decoder, so the samples are copied out before
    // the next read.
    while ((n = ov_read_float(&file, &pcm, 4096, &section)) > 0) {
        d.left.insert(d.left.end(), pcm[0], pcm[0] + n);
        // A mono file has no second channel, so its only one is copied to both sides and the two
        // vectors stay the same length.
        d.right.insert(d.right.end(), pcm[d.channels > 1 ? 1 : 0], pcm[d.channels > 1 ? 1 : 0] + n);
    }
    ov_clear(&file);
    return d;
}

fs::path scratchFolder()
{
    // The process id keeps tests running in parallel processes out of one another's folder.
    const fs::path folder = fs::temp_directory_path() / ("tolmire-soundtrack-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The track the build generated. Without it, a copy rendered by this test
// program and kept beside it, so that each test process does not render again.
std::string trackPath()
{
    const std::string generated = TOLMIRE_BINARY_DIR "/data/music/[pELMAR] Tolmire.ogg";
    if (fs::exists(generated)) return generated;
    const std::string rendered = TOLMIRE_BINARY_DIR "/tests-soundtrack.ogg";
    std::error_code error;
    const auto program = fs::last_write_time("/proc/self/exe", error);
    // Renders again when the kept copy is missing or older than this executable, since a rebuilt
    // program may contain a changed synthesiser. If the executable's time cannot be read, it
    // renders too.
    if (!fs::exists(rendered) || error || fs::last_write_time(rendered) < program) {
        if (!writeSoundTrack(rendered)) return {};
    }
    return rendered;
}

// Holds one decoded track for the whole suite, because decoding minutes of audio for each test
// would be slow. A file that fails to decode leaves empty vectors, so the tests assert on that
// before they index samples.
class SoundTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string path = trackPath();
        ASSERT_FALSE(path.empty());
        track = new Decoded(decode(path));
    }
    static void TearDownTestSuite()
    {
        delete track;
        track = nullptr;
    }
    // Converts a time to a frame index, rounding down: 187.5 s at 44100 Hz is frame 8268750.
    static size_t frameAt(double seconds) { return static_cast<size_t>(seconds * track->rate); }
    static Decoded* track;
};

Decoded* SoundTrack::track = nullptr;

TEST_F(SoundTrack, IsStereoAt44100HzAndLastsTheShow)
{
    ASSERT_FALSE(track->left.empty());
    EXPECT_EQ(track->rate, 44100);
    EXPECT_EQ(track->channels, 2);
    EXPECT_NEAR(track->seconds(), soundTrackSeconds, 0.05);
}

TEST_F(SoundTrack, PeaksBelowMinusOneDecibelAndEndsInSilence)
{
    ASSERT_FALSE(track->left.empty());
    float peak = 0.0f, tail = 0.0f;
    const size_t silentFrom = frameAt(187.5);
    for (size_t i = 0; i < track->left.size(); ++i) {
        const float p = std::max(std::fabs(track->left[i]), std::fabs(track->right[i]));
        peak = std::max(peak, p);
        if (i >= silentFrom) tail = std::max(tail, p);
    }
    // The bounds are amplitudes: -1 dB is about 0.891 and -6 dB about 0.501. The lower one catches
    // a track that is far too quiet, and the tail limit of 0.001 is -60 dB.
    EXPECT_LT(peak, std::pow(10.0f, -1.0f / 20.0f));
    EXPECT_GT(peak, std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_LT(tail, 0.001f);
}

// Low-band energy per millisecond of the mono mix (two one-pole low-passes at about 120 Hz).
std::vector<double> lowBandEnvelope(const Decoded& d)
{
    const double a = 1.0 - std::exp(-2.0 * 3.14159265358979 * 120.0 / d.rate);
    // One slot per millisecond, plus one for the last partial millisecond. At 44100 Hz, frame
    // 44100 falls into slot 1000.
    std::vector<double> envelope(d.left.size() * 1000 / d.rate + 1, 0.0);
    double y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < d.left.size(); ++i) {
        y1 += a * (0.5 * (d.left[i] + d.right[i]) - y1);
        y2 += a * (y1 - y2);
        envelope[i * 1000 / d.rate] += y2 * y2;
    }
    return envelope;
}

TEST_F(SoundTrack, KickOpensEveryBarOfTheGroove)
{
    ASSERT_FALSE(track->left.empty());
    const std::vector<double> energy = lowBandEnvelope(*track);
    std::vector<int> bars;
    for (int bar = 21; bar < 55; ++bar) bars.push_back(bar);  // 42-110 s
    for (int bar = 65; bar < 75; ++bar) bars.push_back(bar);  // 130-150 s
    for (int bar = 86; bar < 92; ++bar) bars.push_back(bar);  // 172-184 s
    for (int bar : bars) {
        // A bar lasts two seconds, so bar 21 starts at 42000 ms. A sixteenth note is then 125 ms,
        // and half of it gives the 62 ms searched on either side.
        const int start = bar * 2000;  // milliseconds
        // The low energy jumps most sharply at the bar start: over half a sixteenth
        // note on either side, the ratio of the next 50 ms to the last 50 ms peaks there.
        auto sum = [&](int from, int to) {
            // Starting just above zero keeps the ratio below finite when the 50 ms before a kick
            // are silent.
            double e = 1e-9;
            for (int ms = from; ms < to; ++ms) e += energy[ms];
            return e;
        };
        // Starts at the edge of the search range, 62 ms early, so a bar without any jump fails the
        // 25 ms tolerance.
        int onset = start - 62;
        double sharpest = 0.0;
        for (int ms = start - 62; ms <= start + 62; ++ms) {
            const double jump = sum(ms, ms + 50) / sum(ms - 50, ms);
            if (jump > sharpest) {
                sharpest = jump;
                onset = ms;
            }
        }
        EXPECT_NEAR(onset, start, 25) << "bar " << bar;
        EXPECT_GT(sharpest, 2.0) << "bar " << bar;
    }
}

TEST_F(SoundTrack, HatsRingAtTheFoldBinsFromSixtySevenSeconds)
{
    ASSERT_FALSE(track->left.empty());
    constexpr int size = 1024;
    float* in = fftwf_alloc_real(size);
    fftwf_complex* out = fftwf_alloc_complex(size / 2 + 1);
    // The plan is tied to these two buffers: bandLevels refills in and executes it again for each
    // window.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    auto bandLevels = [&](double from, double to) {
        double low = 0.0, high = 0.0;
        int windows = 0;
        // Windows lie end to end and must fit wholly inside the range. Two seconds are 88200
        // frames, which gives 86 windows; a range shorter than one window would leave the averages
        // dividing by zero.
        for (size_t w = frameAt(from); w + size <= frameAt(to); w += size, ++windows) {
            for (int k = 0; k < size; ++k) in[k] = 0.5f * (track->left[w + k] + track->right[w + k]);
            fftwf_execute(plan);
            // Bins are 44100 / 1024, about 43.07 Hz, apart, so bin 110 lies near 4737 Hz and bin
            // 206 near 8872 Hz. Dividing by half the size gives a full-scale sine centred on a bin
            // the level 1.
            low += std::abs(std::complex<float>(out[110][0], out[110][1])) / (size / 2);
            high += std::abs(std::complex<float>(out[206][0], out[206][1])) / (size / 2);
        }
        return std::make_pair(low / windows, high / windows);
    };
    // About -65 dB of full scale per bin: a level only the hats reach up there.
    constexpr double floor = 0.0006;
    for (double t = 67.0; t < 182.0; t += 2.0) {
        const auto [low, high] = bandLevels(t, t + 2.0);
        EXPECT_GT(low, floor) << "at " << t << " s";
        EXPECT_GT(high, floor) << "at " << t << " s";
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}

TEST(SoundTrackExcerpt, TwoRendersWriteTheSameBytes)
{
    const fs::path folder = scratchFolder();
    // The subfolder a does not exist yet, so the first render also shows that the writer creates
    // missing parent folders.
    const fs::path first = folder / "a" / "excerpt.ogg", second = folder / "excerpt.ogg";
    ASSERT_TRUE(writeSoundTrackExcerpt(first.string(), 41.0, 43.0));  // the groove enters: every drum sounds
    ASSERT_TRUE(writeSoundTrackExcerpt(second.string(), 41.0, 43.0));
    const std::string bytes = readBytes(first);
    EXPECT_GT(bytes.size(), 10000u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
    EXPECT_TRUE(bytes == readBytes(second));
    const Decoded excerpt = decode(first.string());
    EXPECT_NEAR(excerpt.seconds(), 2.0, 0.01);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "a"), fs::directory_iterator()), 1);  // no partial file left
    fs::remove_all(folder);
}

TEST(SoundTrackExcerpt, UnwritablePathFailsAtOnce)
{
    // Folders cannot be created under /proc, even by root, so this path fails on any Linux
    // account.
    EXPECT_FALSE(writeSoundTrack("/proc/tolmire/music/track.ogg"));
}

} // namespace
