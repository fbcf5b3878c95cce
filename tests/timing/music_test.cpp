#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/platform_state.h"
#include "tests/assets/test_files.h"
#include "tests/child_process.h"
#include "tests/timing/music_ogg_writer.h"
#include "timing/music.h"

#include <SDL.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* musicFolder = "music";
constexpr const char* musicFileName = "[pELMAR] Tolmire.ogg";
constexpr int64_t kDeviceBufferFrames = 16384;   // what the device layer asks for at 44.1 kHz, and SDL grants
constexpr int64_t kRampFrames = 221;              // every start and stop of the sound ramps over 5 ms at 44.1 kHz

// A scratch folder, the dummy sound driver, batch-mode messages; stops the music after each test.
class MusicTest : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override
    {
        char name[] = "/tmp/music_test_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        setBatchMode(true);
        useDriver("dummy");
    }
    void TearDown() override
    {
        stopMusic();
        useDriver("dummy");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        fs::remove_all(folder);
    }

    static void useDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }

    // The show's music file, at its path inside the scratch folder.
    fs::path writeShowMusic(const std::vector<float>& samples, int rate, int channels)
    {
        fs::create_directories(folder / musicFolder);
        const fs::path path = folder / musicFolder / musicFileName;
        EXPECT_TRUE(writeOggFile(path, rate, channels, samples));
        return path;
    }

    static bool waitUntilFinished(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!musicFinished()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // What the disk driver wrote after playback began: SDL writes whole buffers of
    // silence while the device is paused, so the track starts on a buffer boundary.
    static std::vector<float> readDiskOutput(const fs::path& path, size_t bufferValues)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<float> values(fs::file_size(path) / sizeof(float));
        in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
        const size_t firstSound = size_t(std::find_if(values.begin(), values.end(), [](float v) { return v != 0.0f; }) - values.begin());
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(firstSound - firstSound % bufferValues));
        return values;
    }
};

DecodedTrack constantTrack(int rate, int channels, double seconds, int16_t value)
{
    DecodedTrack track;
    track.rate = rate;
    track.channels = channels;
    track.samples.assign(size_t(seconds * rate) * size_t(channels), value);
    return track;
}

DecodedTrack sineTrack(int rate, double seconds, double hertz, double amplitude)
{
    DecodedTrack track;
    track.rate = rate;
    track.channels = 1;
    for (float v : sineSamples(rate, 1, seconds, hertz, amplitude))
        track.samples.push_back(int16_t(std::lround(v * 32767.0f)));
    return track;
}

// Stereo frames that carry their own index (low 15 bits, then the rest plus 1),
// so that a frame the device wrote says how far it had got.
DecodedTrack indexedTrack(int64_t length)
{
    DecodedTrack track;
    track.rate = 44100;
    track.channels = 2;
    for (int64_t frame = 0; frame < length; ++frame) {
        track.samples.push_back(int16_t(frame % 32768));
        track.samples.push_back(int16_t(frame / 32768 + 1));
    }
    return track;
}

// Frames of an indexed track the disk driver has consumed: one past the index
// in its file's last whole frame.
int64_t framesConsumed(const fs::path& output)
{
    std::ifstream in(output, std::ios::binary);
    const auto size = int64_t(fs::file_size(output)) / int64_t(2 * sizeof(float));
    if (size == 0) return 0;
    float last[2];
    in.seekg((size - 1) * int64_t(sizeof last));
    in.read(reinterpret_cast<char*>(last), sizeof last);
    if (last[1] == 0.0f) return 0;   // silence written while paused
    return int64_t(std::lround(last[0] * 32768.0f)) + (int64_t(std::lround(last[1] * 32768.0f)) - 1) * 32768 + 1;
}

int peakBin(const float* spectrum) { return int(std::max_element(spectrum, spectrum + spectrumSize) - spectrum); }

}

using MusicStartTest = MusicTest;

// Start-up failures end the process with the sound library's messages and exit codes.
TEST_F(MusicStartTest, FailuresShowTheMessageAndExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string silently = "\n\nUncheck \"Music\" in the setup dialog, or start with --no-music, to run the show "
                                 "without sound.\nProgram will now exit.\n";
    const std::string noFile = "Project effect 3.1111 Palquinor !  : No sound file: '" +
                               std::string("music//[pELMAR] Tolmire.ogg") +
                               "' is missing or not an Ogg Vorbis track the show can play." + silently;
    const std::string noTrack =
        "Project effect 3.1111 Palquinor !  : No sound file: the sound track is not one the show can play." + silently;
    // The sound system's own word on what failed, not a library the program does not use.
    const std::string noDevice = "Project effect 3. Palquinor !  : No sound device: the sound output could not be opened "
                                 "(SDL: Audio target 'no-such-driver' not available)." + silently;
    const fs::path empty = folder / "empty";
    const fs::path notOgg = folder / "notogg";
    fs::create_directories(empty);
    fs::create_directories(notOgg / musicFolder);
    std::ofstream(notOgg / musicFolder / musicFileName) << "RIFF....WAVEfmt not a vorbis stream";

    EXPECT_EXIT({ fs::current_path(empty); startMusic(); }, ::testing::ExitedWithCode(1), ::testing::HasSubstr(noFile));
    EXPECT_EXIT({ fs::current_path(notOgg); startMusic(); }, ::testing::ExitedWithCode(1), ::testing::HasSubstr(noFile));
    EXPECT_EXIT({ useDriver("no-such-driver"); fs::current_path(empty); startMusic(); },
                ::testing::ExitedWithCode(1), ::testing::HasSubstr(noDevice));

    // A rate no device plays, stated by the file or by a track in memory.
    const fs::path fastRate = folder / "fast-rate";
    fs::create_directories(fastRate / musicFolder);
    const fs::path normal = folder / "normal.ogg";
    ASSERT_TRUE(writeOggFile(normal, 48000, 2, sineSamples(48000, 2, 0.2, 440.0, 0.5)));
    writeBytes((fastRate / musicFolder / musicFileName).string(), oggStatingRate(readBytes(normal.string()), 2097152));
    EXPECT_EXIT({ fs::current_path(fastRate); startMusic(); }, ::testing::ExitedWithCode(1), ::testing::HasSubstr(noFile));
    EXPECT_EXIT(startMusicTrack(constantTrack(2097152, 2, 0.01, 0)), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr(noTrack));
}

// Rates up to 384 kHz decode; a file stating more is no sound file, up to the
// largest rate its header can state.
TEST_F(MusicTest, RatesNoDeviceCanPlayAreRefused)
{
    const fs::path normal = folder / "normal.ogg";
    ASSERT_TRUE(writeOggFile(normal, 48000, 2, sineSamples(48000, 2, 0.2, 440.0, 0.5)));
    const std::vector<uint8_t> bytes = readBytes(normal.string());
    for (const uint32_t rate : {8000u, 384000u, 384001u, 1536000u, 2097152u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(rate);
        const fs::path path = folder / "rate.ogg";
        writeBytes(path.string(), oggStatingRate(bytes, rate));
        DecodedTrack track;
        const bool playable = rate <= 384000u;
        EXPECT_EQ(decodeOggFile(path.c_str(), track), playable);
        EXPECT_EQ(track.rate, playable ? int(rate) : 0);
        EXPECT_EQ(track.frames(), playable ? 9600 : 0);
    }
}

// A 3 s file (12 KB) whose last page states a length of 2^40 frames: the track is
// sized to the cap (2^27 samples, 256 MB) but costs only what is decoded, and
// decoding finds the true length.

// Room made for the stated length in silence would add 256 MB here. Under
// AddressSanitizer the shadow of that room (an eighth of it) comes on top of
// what the decoded audio really holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kLongLengthGrowthBoundKb = 64 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kLongLengthGrowthBoundKb = 64 * 1024;
#else
constexpr long kLongLengthGrowthBoundKb = 16 * 1024;
#endif
#else
constexpr long kLongLengthGrowthBoundKb = 16 * 1024;
#endif

TEST_F(MusicTest, AFileStatingALongLengthCostsWhatItHolds)
{
    const fs::path path = folder / "claims.ogg";
    ASSERT_TRUE(writeOggFile(path, 44100, 2, sineSamples(44100, 2, 3.0, 440.0, 0.5)));
    writeBytes(path.string(), oggStatingLength(readBytes(path.string()), int64_t(1) << 40));
    const MeasuredRun run = runMeasured([&] {
        DecodedTrack track;
        OggStream* stream = openOggStream(path.c_str(), track);
        if (!stream || track.frames() != (int64_t(1) << 26)) return -1;
        bool done = false;
        int64_t frames = 0;
        while (!done) frames = decodeOggChunk(*stream, track, done);
        closeOggStream(stream);
        return int(frames);
    });
    EXPECT_GE(run.result, 132300);   // the true length (the end is not trimmed without a true granule)
    EXPECT_LT(run.result, 132300 + 2048);
    EXPECT_GE(run.peakGrowthKb, 0);
    EXPECT_LT(run.peakGrowthKb, kLongLengthGrowthBoundKb) << "peak resident memory grew by kB";
}

// Any rate and channel count decodes whole; the show's path with its doubled separator is found.
TEST_F(MusicTest, DecodesAnyFormatAndFindsTheShowFile)
{
    struct Case { int rate; int channels; double seconds; };
    for (Case c : {Case{22050, 1, 0.5}, Case{48000, 2, 0.3}, Case{44100, 6, 0.2}}) {
        SCOPED_TRACE(c.rate);
        const fs::path path = folder / "format.ogg";
        ASSERT_TRUE(writeOggFile(path, c.rate, c.channels, sineSamples(c.rate, c.channels, c.seconds, 440.0, 0.5)));
        DecodedTrack track;
        ASSERT_TRUE(decodeOggFile(path.c_str(), track));
        EXPECT_EQ(track.rate, c.rate);
        EXPECT_EQ(track.channels, c.channels);
        EXPECT_EQ(track.frames(), int64_t(c.seconds * c.rate));
    }
    DecodedTrack none;
    EXPECT_FALSE(decodeOggFile((folder / "missing.ogg").c_str(), none));

    writeShowMusic(sineSamples(22050, 1, 0.5, 440.0, 0.5), 22050, 1);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    startMusic();
    fs::current_path(previous);
    EXPECT_EQ(musicFrequency(), 22050.0);
    EXPECT_EQ(musicTime(), 0.0);
    EXPECT_FALSE(musicFinished());
    stopMusic();
    EXPECT_EQ(musicFrequency(), 0.0);
    EXPECT_TRUE(musicFinished());
}

// 1024-point spectrum: a 1 kHz sine at 44.1 kHz peaks in bin 23 at about 1 for full scale;
// values are square roots of amplitudes (gain included), and silent away from the track.
TEST_F(MusicTest, SpectrumOfASinePeaksInItsBin)
{
    const DecodedTrack track = sineTrack(44100, 1.0, 1000.0, 1.0);
    float spectrum[spectrumSize];
    computeSpectrumAt(track, 22050, spectrum);
    EXPECT_EQ(peakBin(spectrum), 23);
    EXPECT_GT(spectrum[23], 0.92f);
    EXPECT_LE(spectrum[23], 1.0f);
    EXPECT_LT(spectrum[110], 0.01f);
    EXPECT_LT(spectrum[206], 0.01f);

    float half[spectrumSize];
    computeSpectrumAt(track, 22050, half, 0.5f);
    EXPECT_NEAR(half[23], spectrum[23] * std::sqrt(0.5f), 1e-5f);

    computeSpectrumAt(track, track.frames() + spectrumWindow, spectrum);
    EXPECT_EQ(*std::max_element(spectrum, spectrum + spectrumSize), 0.0f);

    const DecodedTrack hiss = sineTrack(44100, 1.0, 206 * 44100.0 / 1024, 0.25);
    computeSpectrumAt(hiss, 30000, spectrum);
    EXPECT_EQ(peakBin(spectrum), 206);
    EXPECT_NEAR(spectrum[206], 0.5f, 0.01f);
}

// Read as it goes, a file gives the spectra of its whole decoded track, at
// positions that grow by small and large steps, pass the end and go back.
TEST_F(MusicTest, SpectrumReadAsItGoesMatchesTheWholeTrack)
{
    constexpr int rate = 44100;
    std::vector<float> sweep;   // a rising tone on the left, a falling one on the right: no two windows alike
    for (int i = 0; i < 3 * rate; ++i) {
        const double t = double(i) / rate;
        sweep.push_back(float(0.5 * std::sin(2 * std::numbers::pi * (200 + 600 * t) * t)));
        sweep.push_back(float(0.4 * std::sin(2 * std::numbers::pi * (5000 - 700 * t) * t)));
    }
    const fs::path path = folder / "sweep.ogg";
    ASSERT_TRUE(writeOggFile(path, rate, 2, sweep));
    DecodedTrack whole;
    ASSERT_TRUE(decodeOggFile(path.c_str(), whole));
    TrackSpectrum* track = openTrackSpectrum(path.c_str());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(trackSpectrumRate(*track), rate);
    const int64_t end = whole.frames();
    for (int64_t sample :
         std::initializer_list<int64_t>{-700, 0, 300, 301, 40000, 70000, 100000, end - 100, end + 400, end + 2000, 1000,
                                        120000}) {
        SCOPED_TRACE(sample);
        float expected[spectrumSize], got[spectrumSize];
        computeSpectrumAt(whole, sample, expected);
        trackSpectrumAt(*track, sample, got);
        EXPECT_TRUE(std::equal(got, got + spectrumSize, expected));
    }
    closeTrackSpectrum(track);
    EXPECT_EQ(openTrackSpectrum((folder / "missing.ogg").c_str()), nullptr);
}

// While playing, the spectrum is that of the sound being heard, after the volume.
TEST_F(MusicTest, CopiedSpectrumFollowsPlaybackAndVolume)
{
    startMusicTrack(sineTrack(44100, 3.0, 1000.0, 0.8));
    playMusic();
    // Judge only once the device has played on (a loaded machine may start it late).
    const auto playedPast = [](double seconds) {
        for (int i = 0; i < 300 && musicTime() < seconds; ++i) std::this_thread::sleep_for(10ms);
    };
    playedPast(0.2);
    float spectrum[spectrumSize];
    copySpectrum(spectrum);
    EXPECT_EQ(peakBin(spectrum), 23);
    const float full = spectrum[23];
    EXPECT_GT(full, 0.8f);

    // The next fill call takes the volume up; the device buffer before it is
    // still heard at full volume, and so is its spectrum. (The position just
    // passed a fill call: set the volume about half a fill period later.)
    const double fillPeriod = double(kDeviceBufferFrames) / 44100.0;
    std::this_thread::sleep_for(std::chrono::duration<double>(fillPeriod / 2));
    setMusicVolume(0.5);
    const double volumeSetAt = musicTime();
    const double stillFull = volumeSetAt + double(kDeviceBufferFrames - 1024) / 44100.0;   // one device buffer less one FFT window
    int fullReadings = 0;
    // The next fill goes down to the new volume along its buffer, heard one buffer later.
    for (int i = 0; i < 800 && musicTime() < volumeSetAt + 3.2 * fillPeriod; ++i) {
        copySpectrum(spectrum);
        if (musicTime() < stillFull) {
            EXPECT_NEAR(spectrum[23] / full, 1.0f, 0.01f) << "dimmed before the sound is";
            ++fullReadings;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(fullReadings, 0);
    copySpectrum(spectrum);
    EXPECT_NEAR(spectrum[23] / full, std::sqrt(127.0f / 255.0f), 0.01f);
}

// The position is that of the sound being heard: never ahead of the time since play.
// A short track ends, reports it, and its position stays at its end (no looping).
TEST_F(MusicTest, ShortTrackEndsAndIsNotLooped)
{
    startMusicFile(writeShowMusic(sineSamples(44100, 2, 0.4, 440.0, 0.5), 44100, 2).c_str());
    const auto start = std::chrono::steady_clock::now();
    playMusic();
    double last = 0.0;
    // At least ten readings, and on a loaded machine as many more as it takes
    // (up to 3 s) for the device to start moving the position.
    for (int i = 0; i < 10 || (last == 0.0 && i < 200); ++i) {
        std::this_thread::sleep_for(15ms);
        const double heard = musicTime();
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(heard, last);
        EXPECT_LE(heard, since);
        last = heard;
    }
    EXPECT_GT(last, 0.0);
    ASSERT_TRUE(waitUntilFinished(5000ms));
    EXPECT_DOUBLE_EQ(musicTime(), 0.4);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(musicFinished());
    EXPECT_DOUBLE_EQ(musicTime(), 0.4);
}

// Seeks count 44100 samples a second whatever the file's rate; past the end the track is over.
TEST_F(MusicTest, SeekLandsOnTheSampleAndShowsAtOnce)
{
    struct Case { int rate; double length; double seek; int64_t sample; bool finished; };
    for (Case c : {Case{44100, 131.0, 130.0, 130 * 44100, false},   // section 3
                   Case{22050, 3.0, 1.0, 44100, false},
                   Case{44100, 2.0, 209.0, 2 * 44100, true}}) {    // past the end
        SCOPED_TRACE(c.seek);
        startMusicTrack(constantTrack(c.rate, 1, c.length, 0));
        playMusic();
        seekMusic(c.seek);
        EXPECT_EQ(musicTime(), double(c.sample) / c.rate);
        EXPECT_EQ(musicFinished(), c.finished);
        std::this_thread::sleep_for(100ms);
        const double moved = musicTime() - double(c.sample) / c.rate;
        EXPECT_GE(moved, 0.0);
        EXPECT_LT(moved, 0.5);
        if (c.finished) {
            EXPECT_EQ(moved, 0.0);
        }
        stopMusic();
    }
}

// The track is read whole at the start: cut short on disk right after (a
// download replaced, a disk full), the show's sound plays on to its end.
TEST_F(MusicTest, TrackCutOnDiskAfterTheStartPlaysToItsEnd)
{
    const fs::path file = writeShowMusic(sineSamples(22050, 1, 60.0, 440.0, 0.5), 22050, 1);
    startMusicFile(file.c_str());
    fs::resize_file(file, 4096);
    for (int i = 0; i < 5000 && !musicDecoded(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(musicDecoded());
    float spectrum[spectrumSize];
    musicSpectrumAt(59.0, spectrum);
    EXPECT_GT(*std::max_element(spectrum, spectrum + spectrumSize), 0.3f) << "the end of the track is silent";
}

// Fade volume trunc(255 - grey * 255), kept within 0..255.
TEST_F(MusicTest, VolumeFollowsTheFade)
{
    startMusicTrack(constantTrack(44100, 1, 0.1, 0));
    struct Case { double grey; int volume; };
    for (Case c : {Case{0.0, 255}, Case{0.5, 127}, Case{0.25, 191}, Case{0.999, 0}, Case{1.0, 0},
                   Case{-0.5, 255}, Case{3.0, 0}}) {
        setMusicVolume(c.grey);
        EXPECT_EQ(musicVolume(), c.volume) << c.grey;
    }
}

// Through the disk driver: at fade 0.5 every output sample after the start's
// ramp is the track's times 127/255, and after the last sample only silence follows.
TEST_F(MusicTest, DiskOutputIsScaledByTheVolumeAndNotLooped)
{
    const fs::path output = folder / "out.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    const fs::path file = writeShowMusic(sineSamples(44100, 2, 0.5, 440.0, 0.7), 44100, 2);
    DecodedTrack track;
    ASSERT_TRUE(decodeOggFile(file.c_str(), track));

    startMusicFile(file.c_str());
    while (!musicDecoded()) std::this_thread::sleep_for(1ms);  // the disk driver runs faster than the decoder
    setMusicVolume(0.5);
    ASSERT_EQ(musicVolume(), 127);
    playMusic();
    ASSERT_TRUE(waitUntilFinished(10000ms));
    stopMusic();

    const std::vector<float> out = readDiskOutput(output, 1024 * 2);
    ASSERT_GT(out.size(), track.samples.size());
    const float gain = 127.0f / 255.0f;
    size_t wrong = 0;
    for (size_t i = size_t(kRampFrames) * 2; i < track.samples.size(); ++i)
        wrong += std::fabs(out[i] - float(track.samples[i]) / 32768.0f * gain) > 1e-6f;
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(track.samples.size()), out.end(),
                            [](float v) { return v == 0.0f; }));
}

// A volume step is ramped over about 5 ms, never jumped; so is the start from silence.
TEST_F(MusicTest, VolumeChangeIsRampedWithoutClicks)
{
    const fs::path output = folder / "ramp.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    startMusicTrack(constantTrack(44100, 1, 4.0, 16384));  // a steady 0.5
    playMusic();
    setMusicVolume(1.0);
    ASSERT_TRUE(waitUntilFinished(10000ms));
    stopMusic();

    const std::vector<float> out = readDiskOutput(output, 1024);
    const size_t length = 4 * 44100;
    ASSERT_GE(out.size(), length);
    const float largestStep = 0.5f / (0.005f * 44100.0f) + 1e-6f;
    EXPECT_LE(out.front(), largestStep);
    EXPECT_GT(out.front(), 0.0f);
    size_t firstSilent = 0, jumps = 0;
    for (size_t i = 1; i < length; ++i) {
        jumps += std::fabs(out[i] - out[i - 1]) > largestStep;
        if (!firstSilent && out[i] == 0.0f) firstSilent = i;
    }
    EXPECT_EQ(jumps, 0u);
    ASSERT_GT(firstSilent, 0u);
    EXPECT_GT(firstSilent, size_t(0.005 * 44100) - 2);
    EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(firstSilent), out.begin() + std::ptrdiff_t(length),
                            [](float v) { return v == 0.0f; }));
}

// The disk driver outruns the decoder: the sound waits for it (silence) and skips nothing.
TEST_F(MusicTest, PlaybackThatOutrunsTheDecoderSkipsNothing)
{
    const fs::path output = folder / "race.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    const fs::path file = writeShowMusic(sineSamples(44100, 2, 3.0, 330.0, 0.6), 44100, 2);
    DecodedTrack track;
    ASSERT_TRUE(decodeOggFile(file.c_str(), track));

    startMusicFile(file.c_str());
    playMusic();
    ASSERT_TRUE(waitUntilFinished(20000ms));
    EXPECT_TRUE(musicDecoded());
    EXPECT_DOUBLE_EQ(musicTime(), 3.0);
    stopMusic();

    std::vector<float> heard = readDiskOutput(output, 1024 * 2), expected;
    std::erase(heard, 0.0f);
    for (int16_t v : track.samples)
        if (v != 0) expected.push_back(float(v) / 32768.0f);
    EXPECT_EQ(heard, expected);
}

// The position is what the device has played: the disk driver writes each buffer
// to its file as it takes it, so the file holds what the device consumed, and
// the frame being heard is one device buffer (the one SDL granted) behind it.
// The track's frames carry their own index, so the file's last frame says how
// far the device has got.
TEST_F(MusicTest, PositionIsOneDeviceBufferBehindWhatTheDeviceConsumed)
{
    const fs::path output = folder / "position.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);   // the default delay plays in real time
    const int64_t length = 4 * 44100;
    startMusicTrack(indexedTrack(length));
    const int64_t buffer = kDeviceBufferFrames;
    const auto consumed = [&output] { return framesConsumed(output); };
    playMusic();
    int judged = 0;
    for (int i = 0; i < 400 && judged < 12; ++i) {
        std::this_thread::sleep_for(37ms);
        const int64_t before = consumed();
        const int64_t heard = std::llround(musicTime() * 44100.0);
        const int64_t after = consumed();
        if (before < 2 * buffer || after > length - buffer) continue;   // judge while both buffers hold track
        ++judged;
        // A buffer taken between the two readings may already count for the position.
        EXPECT_LE(heard, after - buffer + buffer / 4) << "ahead of the device";
        EXPECT_GE(heard, before - 2 * buffer - buffer / 4) << "behind the device";
    }
    EXPECT_GE(judged, 12);
}

// The position is that of the sound being heard: what was handed to the device
// is heard only after the buffer the device still holds. Through the disk
// driver, which writes each filled buffer to a file and then waits a second: once
// the first buffer of the track is in the file, the position stays at 0 until
// the device takes the next one.
TEST_F(MusicTest, HandedOverSoundIsHeardOnlyAfterTheDevicesBuffer)
{
    const fs::path output = folder / "heard.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1000", 1);
    constexpr std::uintmax_t kBufferBytes = kDeviceBufferFrames * sizeof(float);   // one fill call at 44.1 kHz, mono
    // Bytes of the file before the track's first sample (the device writes silence while paused).
    const auto silenceBefore = [&]() -> std::intmax_t {
        std::ifstream in(output, std::ios::binary);
        float value = 0.0f;
        for (std::intmax_t at = 0; in.read(reinterpret_cast<char*>(&value), sizeof value); at += sizeof value)
            if (value != 0.0f) return at;
        return -1;
    };
    // A loaded machine may notice the first buffer only after the next one went
    // out; then nothing can be judged and the track starts again (three tries).
    int checked = 0;
    for (int attempt = 0; attempt < 3 && checked == 0; ++attempt) {
        startMusicTrack(constantTrack(44100, 1, 3.0, 8000));
        playMusic();
        std::intmax_t firstSound = -1;
        for (int i = 0; i < 600 && firstSound < 0; ++i) {
            std::this_thread::sleep_for(5ms);
            firstSound = silenceBefore();
        }
        ASSERT_GE(firstSound, 0) << "the device never took the track";
        for (int i = 0; i < 10; ++i) {
            const double heard = musicTime();
            if (fs::file_size(output) >= std::uintmax_t(firstSound) + 2 * kBufferBytes) break;   // the next buffer went out
            EXPECT_EQ(heard, 0.0) << "reading " << i;
            ++checked;
            std::this_thread::sleep_for(15ms);
        }
        stopMusic();
    }
    EXPECT_GT(checked, 0);
}

// At the end of the show the device plays out what it was handed before it
// closes: through the disk driver, what the device had consumed when the stop
// was asked for is still one buffer ahead of the sound heard, and the fill
// after it takes the last volume down, so the device takes two more buffers
// before it closes. (The driver waits a little longer than a buffer lasts, so
// that the position reaches a buffer's end well before the next fill.)
TEST_F(MusicTest, StopAfterPlayOutLetsTheDevicePlayWhatItHolds)
{
    const fs::path output = folder / "play-out.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(kDeviceBufferFrames * 1000 / 44100 + 60).c_str(), 1);
    startMusicTrack(indexedTrack(4 * 44100));
    playMusic();
    for (int i = 0; i < 600 && framesConsumed(output) == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GT(framesConsumed(output), 0) << "the device never took the track";
    const auto handed = fs::file_size(output);
    setMusicVolume(1.0);   // the end of a fade: the next fill takes the sound down to silence
    stopMusicAfterPlayOut();
    EXPECT_GE(fs::file_size(output), handed + 2 * kDeviceBufferFrames * 2 * sizeof(float));
}

// A volume set while playing is reached over the whole next fill, so that a
// fade set frame by frame is a slope, not steps of a fill period: through the
// disk driver (real time), the track's steady 0.5 goes down to silence along a
// straight line as long as one device buffer.
TEST_F(MusicTest, VolumeChangeIsSpreadOverTheNextFill)
{
    const fs::path output = folder / "slope.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    startMusicTrack(constantTrack(44100, 1, 3.0, 16384));
    playMusic();
    // until a fill of the track is written (the device may write silence before it)
    const auto soundWritten = [&] {
        const auto size = fs::exists(output) ? fs::file_size(output) : 0;
        if (size < kDeviceBufferFrames * sizeof(float)) return false;
        std::ifstream in(output, std::ios::binary);
        float last = 0.0f;
        in.seekg(std::streamoff(size - sizeof last));
        in.read(reinterpret_cast<char*>(&last), sizeof last);
        return last != 0.0f;
    };
    for (int i = 0; i < 600 && !soundWritten(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(soundWritten()) << "the device never took the track";
    setMusicVolume(1.0);
    for (int i = 0; i < 600 && musicTime() < 2 * kDeviceBufferFrames / 44100.0; ++i) std::this_thread::sleep_for(5ms);
    stopMusic();

    const std::vector<float> out = readDiskOutput(output, kDeviceBufferFrames);
    const auto full = std::find(out.begin(), out.end(), 0.5f);   // after the start's ramp
    const auto rampStart = size_t(std::find_if(full, out.end(), [](float v) { return v != 0.5f; }) - out.begin());
    ASSERT_LT(rampStart + kDeviceBufferFrames, out.size());
    EXPECT_EQ(rampStart % kDeviceBufferFrames, 0u) << "the slope starts with a fill";
    for (size_t i = 0; i < size_t(kDeviceBufferFrames); i += 1024)
        EXPECT_NEAR(out[rampStart + i], 0.5f * (1.0f - float(i + 1) / float(kDeviceBufferFrames)), 1e-3f) << i;
    EXPECT_EQ(out[rampStart + kDeviceBufferFrames - 1], 0.0f);
}

// The sound thread runs ahead of ordinary threads (real-time, or below nice 0)
// wherever the process may raise a thread's priority at all.
TEST_F(MusicTest, SoundThreadRunsAheadOfOrdinaryThreads)
{
    bool mayRaise = false;
    std::thread([&mayRaise] { mayRaise = setpriority(PRIO_PROCESS, id_t(gettid()), -1) == 0; }).join();
    if (!mayRaise) GTEST_SKIP() << "this process may not raise a thread's priority";
    startMusicTrack(constantTrack(44100, 2, 3.0, 1000));
    playMusic();
    for (int i = 0; i < 600 && musicTime() == 0.0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GT(musicTime(), 0.0) << "the device never played";
    int soundThreads = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (!name.starts_with("SDLAudio")) continue;
        ++soundThreads;
        // The fields after the command's closing parenthesis: nice is the 17th, the policy the 39th.
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
        ASSERT_GE(field.size(), 39u);
        const int nice = std::stoi(field[16]);
        const int policy = std::stoi(field[38]);
        EXPECT_TRUE(policy == SCHED_FIFO || policy == SCHED_RR || nice < 0) << name << ": nice " << nice << ", policy " << policy;
    }
    EXPECT_EQ(soundThreads, 1);
}

// A device that SDL reports lost (a sound server that died, headphones pulled)
// is said once on stderr and closed in the background; the show's frames then
// try the default device at once and once a second of their clock until one
// opens, and the music goes on at the show's position. (The loss is made by
// closing SDL's device behind the player's back; while the driver is unknown
// no device can open.)
TEST_F(MusicTest, LostDeviceIsReportedAndReopenedAtTheShowsPosition)
{
    startMusicTrack(constantTrack(44100, 2, 60.0, 1000));
    playMusic();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(keepMusicDevice(4.0, 1.0));
    ASSERT_NE(platformState.audio.id, 0u);
    SDL_CloseAudioDevice(platformState.audio.id);
    useDriver("no-such-driver");
    EXPECT_FALSE(keepMusicDevice(5.0, 2.0));   // reported, being closed
    EXPECT_FALSE(keepMusicDevice(5.1, 2.1));   // the first attempt finds no device
    useDriver("dummy");
    bool back = false;
    for (double clock = 3.1; clock < 60.0 && !back; clock += 1.0) {   // until the old device has closed
        back = keepMusicDevice(6.0, clock);
        if (!back) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(back);
    EXPECT_NEAR(musicTime(), 6.0, 1e-4);       // the music goes on at the show's position
    EXPECT_TRUE(keepMusicDevice(6.1, 70.0));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, testing::HasSubstr("sound device was lost"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;   // the loss and the return
    EXPECT_THAT(said, testing::HasSubstr("sound is back at 6.0 s"));
}

// A device whose sound thread hangs on its output (a stopped sound server; here
// the disk driver writing into a pipe that nobody reads) holds up neither the
// end of the show nor the close: the stop returns, nothing new opens while the
// old close is unfinished, and once the output drains a device opens again.
TEST_F(MusicTest, StalledDeviceDoesNotHoldUpTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path pipePath = folder / "stalled.pipe";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            const int reader = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);   // so the driver's open does not wait
            if (reader < 0) std::_Exit(3);
            useDriver("disk");
            setenv("SDL_DISKAUDIOFILE", pipePath.c_str(), 1);
            setenv("SDL_DISKAUDIODELAY", "0", 1);
            alarm(10);   // a hang ends the child with SIGALRM
            startMusicTrack(constantTrack(44100, 2, 30.0, 1000));
            playMusic();
            std::this_thread::sleep_for(100ms);   // the pipe is full: the sound thread waits in its write
            stopMusicAfterPlayOut();
            std::fprintf(stderr, "stopped\n");
            AudioDeviceFormat format;
            auto silence = [](void*, float* out, int frames) { std::fill(out, out + 2 * frames, 0.0f); };
            useDriver("dummy");
            if (openAudioDevice(44100, 2, silence, nullptr, format)) std::fprintf(stderr, "opened too early\n");
            char drained[65536];
            bool opened = false;
            for (int i = 0; i < 500 && !opened; ++i) {
                while (read(reader, drained, sizeof drained) > 0) {}
                std::this_thread::sleep_for(10ms);
                opened = openAudioDevice(44100, 2, silence, nullptr, format);
            }
            std::fprintf(stderr, opened ? "opened again\n" : "never opened\n");
            closeAudioDevice();
            fs::remove_all(folder);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "stopped\nopened again\n");
}
