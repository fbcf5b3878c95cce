// Bad data in the show's folder: the real demo program is started headless on a
// copy of the data folder (unchanged files are symlinked) in which one thing is
// wrong, and must end with the right message and exit code, or keep running the
// show. Nothing may crash, hang or print a sanitizer report, and no file may
// cost more memory than the show's own data: every row's peak resident memory
// is printed and must stay below kPeakMemoryBoundMb.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/soundtrack.h"
#include "tests/assets/test_files.h"
#include "tests/child_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kBuildDir = TOLMIRE_BINARY_DIR;
const fs::path kDataDir = kBuildDir / "data";
const std::string kMusicFile = "music/[pELMAR] Tolmire.ogg";
const std::string kNoSoundFile = "Project effect 3.1111 Palquinor !  : No sound file: 'music//[pELMAR] Tolmire.ogg' is "
                                  "missing or not an Ogg Vorbis track the show can play.";

// A run that keeps going is watched until it has shown kShownFrames frames
// (counted by tests/reliability/frame_counter.c), and then for as long as its
// row asks (a sound track's own length and a margin, to pass its end). A
// start-up failure ends the program before its first frame; a program that
// neither ends nor shows a frame within kStartLimit (also under sanitizers)
// has hung at start-up.
constexpr uint64_t kShownFrames = 20;
constexpr auto kStartLimit = 60s;
// A program that has not ended this long after its kill is reported as hung.
constexpr auto kKillGrace = 5s;

// Peak resident memory of one run, whatever is wrong with its data, with the GL
// driver's rasteriser threads fixed at kRasteriserThreads (runDemo): llvmpipe
// otherwise starts one per processor, each with memory of its own, and the
// sound-track rows then peaked at 663-704 MB on 15 processors under
// AddressSanitizer, where 2 processors stay below 640 MB. The show's own
// data peaks at about 160 MB; under AddressSanitizer, whose shadow memory and
// quarantine of freed blocks come on top, at about 340 MB, and the rows that
// play a sound track at about 520 MB.
// A sound track claiming 25 minutes that were made room for in silence would
// add 256 MB.
constexpr const char* kRasteriserThreads = "2";
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakMemoryBoundMb = 640;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kPeakMemoryBoundMb = 640;
#else
constexpr long kPeakMemoryBoundMb = 300;
#endif
#else
constexpr long kPeakMemoryBoundMb = 300;
#endif

// ---- the data folder copy -------------------------------------------------

class DataCopy {
public:
    explicit DataCopy(const std::string& name) : root(fs::path(testing::TempDir()) / "bad-data" / name)
    {
        fs::remove_all(root);
        for (const auto& entry : fs::recursive_directory_iterator(kDataDir)) {
            const fs::path relative = fs::relative(entry.path(), kDataDir);
            if (entry.is_directory()) fs::create_directories(root / relative);
            else if (relative != ".stamp") fs::create_symlink(fs::absolute(entry.path()), root / relative);
        }
    }
    ~DataCopy() { fs::remove_all(root); }

    void remove(const std::string& file) const { fs::remove_all(root / file); }
    void replace(const std::string& file, const std::vector<uint8_t>& bytes) const
    {
        remove(file);
        writeBytes((root / file).string(), bytes);
    }
    // A FIFO that nothing writes to: opening it for reading would wait for a writer.
    void replaceWithFifo(const std::string& file) const
    {
        remove(file);
        EXPECT_EQ(mkfifo(path(file).c_str(), 0644), 0) << file;
    }
    void replaceWithLink(const std::string& file, const std::string& target) const
    {
        remove(file);
        fs::create_symlink(target, root / file);
    }
    // A file of `size` zero bytes that takes no room on the disk.
    void replaceWithSparse(const std::string& file, off_t size) const
    {
        remove(file);
        const int fd = open(path(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_TRUE(fd >= 0 && ftruncate(fd, size) == 0) << file;
        if (fd >= 0) close(fd);
    }
    std::vector<uint8_t> original(const std::string& file) const { return readBytes((kDataDir / file).string()); }
    std::string path(const std::string& file) const { return (root / file).string(); }

    fs::path root;
};

// ---- bad files ----------------------------------------------------------

std::vector<uint8_t> firstBytes(std::vector<uint8_t> bytes, size_t count)
{
    bytes.resize(std::min(count, bytes.size()));
    return bytes;
}

std::vector<uint8_t> garbage(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::vector<uint8_t> pngBytes()
{
    std::vector<uint8_t> pixels(16 * 16 * 3, 200);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 16;
    image.height = 16;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// A small real JPEG whose frame header claims the given size.
std::vector<uint8_t> jpegClaiming(const DataCopy& data, uint16_t width, uint16_t height)
{
    const std::string scratch = data.path("scratch.jpg");
    writeJpeg(scratch, solidPicture(16, 16, 90, 120, 150));
    std::vector<uint8_t> bytes = readBytes(scratch);
    fs::remove(scratch);
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header in the scratch JPEG";
    return bytes;
}

// Four bytes that are no marker, before the first Huffman table.
std::vector<uint8_t> withJunkBeforeMarker(std::vector<uint8_t> bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC4) {
            const uint8_t junk[] = {0x00, 0x12, 0x34, 0x00};
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), std::begin(junk), std::end(junk));
            return bytes;
        }
    }
    ADD_FAILURE() << "no Huffman table in the JPEG";
    return bytes;
}

std::vector<uint8_t> cmykJpeg(const DataCopy& data)
{
    const std::string scratch = data.path("scratch.jpg");
    writeCmykJpeg(scratch, 32, 32);
    std::vector<uint8_t> bytes = readBytes(scratch);
    fs::remove(scratch);
    return bytes;
}

std::vector<uint8_t> shortSoundTrack(const DataCopy& data, double seconds)
{
    const std::string scratch = data.path("scratch.ogg");
    EXPECT_TRUE(writeSoundTrackExcerpt(scratch, 0.0, seconds));
    std::vector<uint8_t> bytes = readBytes(scratch);
    fs::remove(scratch);
    return bytes;
}

// ---- running the demo -----------------------------------------------------

struct RunResult {
    bool exited = false;       // ended by itself while it was watched
    int exitCode = -1;
    int signal = 0;            // the signal that ended it by itself, if any
    bool hung = false;         // did not end even after the kill
    uint64_t frames = 0;       // frames it showed
    double watchedSeconds = 0;   // from its start to its end or its kill
    long peakMemoryMb = -1;    // peak resident memory
    bool peakMemoryKnown = false;   // the child's own peak, not one inherited from this process
    std::string stderrText;
};

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint64_t framesShown(const std::string& countPath)
{
    uint64_t frames = 0;
    std::ifstream in(countPath, std::ios::binary);
    in.read(reinterpret_cast<char*>(&frames), sizeof frames);
    return in ? frames : 0;
}

// Runs the demo until it ends, or until it has shown kShownFrames frames and
// then run on for `runOn`, and then kills it.
RunResult runDemo(const DataCopy& data, bool music, std::chrono::milliseconds runOn)
{
    const std::string demo = (kBuildDir / "demo").string();
    const std::string errPath = (data.root / "stderr.txt").string();
    const std::string countPath = (data.root / "frames.bin").string();
    std::vector<std::string> argv = {demo, "--no-dialog", "--windowed", "--batch"};
    if (!music) argv.push_back("--no-music");
    const pid_t pid = startChild({argv,
                                  {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                   std::string("LP_NUM_THREADS=") + kRasteriserThreads,
                                   std::string("LD_PRELOAD=") + FRAME_COUNTER, "FRAME_COUNT_FILE=" + countPath},
                                  data.root.string(), "/dev/null", "/dev/null", errPath});
    RunResult result;
    if (pid <= 0) {
        ADD_FAILURE() << "cannot start " << demo;
        return result;
    }

    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shownAt{};
    for (;;) {
        if (const int status = waitForExit(pid, 20ms, &usage); status != -1) {
            result.exited = true;
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        result.frames = framesShown(countPath);
        if (result.frames >= kShownFrames && shownAt == std::chrono::steady_clock::time_point{}) shownAt = now;
        const bool watchedEnough = shownAt != std::chrono::steady_clock::time_point{} && now - shownAt >= runOn;
        if (watchedEnough || now - start >= kStartLimit) {
            kill(pid, SIGKILL);
            result.hung = waitForExit(pid, kKillGrace, &usage) == -1;
            break;
        }
    }
    result.frames = framesShown(countPath);
    result.watchedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.hung) result.peakMemoryMb = usage.ru_maxrss / 1024;
    // The kernel starts a spawned child's peak at the spawning process's own:
    // a figure no higher than ours may be ours (the whole suite run in one
    // process grows far beyond one show), so it says nothing about the child.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    result.peakMemoryKnown = usage.ru_maxrss > self.ru_maxrss;
    result.stderrText = readText(errPath);
    return result;
}

// ---- the table ----------------------------------------------------------------

enum class Outcome {
    EndsWithMessage,   // ends at start-up with exit code 1 and the message
    KeepsRunning,      // still showing when it is ended from outside
};

struct BadDataCase {
    const char* name;
    std::function<void(const DataCopy&)> spoil;
    Outcome outcome;
    std::string message;   // "TITLE: TEXT" expected on stderr (EndsWithMessage), or a line
                           // the show writes on its way to running (KeepsRunning, optional)
    bool music = false;
    // KeepsRunning: how long it is watched after its first kShownFrames frames
    std::chrono::milliseconds runOn = 0ms;
};

void PrintTo(const BadDataCase& c, std::ostream* out) { *out << c.name; }

const std::vector<BadDataCase>& badDataCases()
{
    static const std::vector<BadDataCase> cases = {
        // missing textures, each loader and the film texture
        {"MissingFilmTexture", [](const DataCopy& d) { d.remove("textures/superfilm3.jpg"); },
         Outcome::EndsWithMessage, "Jpg: textures/superfilm3.jpg"},
        {"MissingBlobTexture", [](const DataCopy& d) { d.remove("textures/blob41b.jpg"); },
         Outcome::EndsWithMessage, "Jpg: textures/blob41b.jpg"},
        {"MissingPicture", [](const DataCopy& d) { d.remove("textures/4-2.jpg"); },
         Outcome::EndsWithMessage, "Jpg: textures/4-2.jpg"},
        {"MissingBirdFrame", [](const DataCopy& d) { d.remove("textures/bird7.jpg"); },
         Outcome::EndsWithMessage, "Jpg: textures/bird7.jpg"},
        {"MissingOverlay", [](const DataCopy& d) { d.remove("textures/6a.jpg"); },
         Outcome::EndsWithMessage, "Jpg !: textures/6a.jpg"},
        {"MissingLastOverlay", [](const DataCopy& d) { d.remove("textures/7dota.jpg"); },
         Outcome::EndsWithMessage, "Jpg !: textures/7dota.jpg"},
        // damaged textures
        {"TruncatedPicture",
         [](const DataCopy& d) { d.replace("textures/2-2.jpg", firstBytes(d.original("textures/2-2.jpg"), 6000)); },
         Outcome::EndsWithMessage, "Jpg !: textures/2-2.jpg"},
        {"TruncatedOverlay",
         [](const DataCopy& d) { d.replace("textures/6dota.jpg", firstBytes(d.original("textures/6dota.jpg"), 40000)); },
         Outcome::EndsWithMessage, "Jpg !: textures/6dota.jpg"},
        {"CmykPicture", [](const DataCopy& d) { d.replace("textures/3-1.jpg", cmykJpeg(d)); },
         Outcome::EndsWithMessage, "Jpg !: textures/3-1.jpg"},
        {"PngNamedJpg", [](const DataCopy& d) { d.replace("textures/bird0.jpg", pngBytes()); },
         Outcome::EndsWithMessage, "Jpg !: textures/bird0.jpg"},
        {"EmptyFilmTexture", [](const DataCopy& d) { d.replace("textures/superfilm3.jpg", {}); },
         Outcome::EndsWithMessage, "Jpg !: textures/superfilm3.jpg"},
        {"HugeJpegHeader", [](const DataCopy& d) { d.replace("textures/5-1.jpg", jpegClaiming(d, 30000, 30000)); },
         Outcome::EndsWithMessage, "Jpg !: textures/5-1.jpg"},
        {"HugeOverlayHeader", [](const DataCopy& d) { d.replace("textures/7a.jpg", jpegClaiming(d, 30000, 30000)); },
         Outcome::EndsWithMessage, "Jpg !: textures/7a.jpg"},
        // small files that claim large pictures, within the pixel cap and far above it
        {"JpegClaiming4000x4000", [](const DataCopy& d) { d.replace("textures/2-3.jpg", jpegClaiming(d, 4000, 4000)); },
         Outcome::EndsWithMessage, "Jpg !: textures/2-3.jpg"},
        {"JpegClaiming16384x16384",
         [](const DataCopy& d) { d.replace("textures/2-3.jpg", jpegClaiming(d, 16384, 16384)); },
         Outcome::EndsWithMessage, "Jpg !: textures/2-3.jpg"},
        {"OverlayClaiming4000x4000",
         [](const DataCopy& d) { d.replace("textures/6a.jpg", jpegClaiming(d, 4000, 4000)); },
         Outcome::EndsWithMessage, "Jpg !: textures/6a.jpg"},
        // stray bytes before a marker, which libjpeg skips: every viewer opens such a file
        {"JunkBeforeAMarker", [](const DataCopy& d) { d.replace("textures/4-1.jpg", withJunkBeforeMarker(d.original("textures/4-1.jpg"))); },
         Outcome::KeepsRunning, ""},
        {"JunkBeforeAMarkerInAnOverlay",
         [](const DataCopy& d) { d.replace("textures/7dota.jpg", withJunkBeforeMarker(d.original("textures/7dota.jpg"))); },
         Outcome::KeepsRunning, ""},
        // the sound track
        {"SoundTrackClaimingALongLength",
         [](const DataCopy& d) { d.replace(kMusicFile, oggStatingLength(shortSoundTrack(d, 3.0), int64_t(1) << 40)); },
         Outcome::KeepsRunning, "", true, 4s},   // past the 3 s it holds
        {"SoundTrackAt2097152Hz",
         [](const DataCopy& d) { d.replace(kMusicFile, oggStatingRate(shortSoundTrack(d, 3.0), 2097152)); },
         Outcome::EndsWithMessage, kNoSoundFile, true},
        {"SoundTrackAt384001Hz",
         [](const DataCopy& d) { d.replace(kMusicFile, oggStatingRate(shortSoundTrack(d, 3.0), 384001)); },
         Outcome::EndsWithMessage, kNoSoundFile, true},
        {"MissingSoundTrack", [](const DataCopy& d) { d.remove(kMusicFile); }, Outcome::EndsWithMessage, kNoSoundFile,
         true},
        {"GarbageSoundTrack", [](const DataCopy& d) { d.replace(kMusicFile, garbage(50000, 7)); },
         Outcome::EndsWithMessage, kNoSoundFile, true},
        {"EmptySoundTrack", [](const DataCopy& d) { d.replace(kMusicFile, {}); }, Outcome::EndsWithMessage,
         kNoSoundFile, true},
        {"TruncatedSoundTrack", [](const DataCopy& d) { d.replace(kMusicFile, firstBytes(d.original(kMusicFile), 30000)); },
         Outcome::KeepsRunning, "", true, 3s},   // past the 1.6 s it holds
        // one second of music: show time runs on from the clock after it (the
        // frame driver's pull stops at the track's end, see frame_driver_test)
        {"OneSecondSoundTrack", [](const DataCopy& d) { d.replace(kMusicFile, shortSoundTrack(d, 1.0)); },
         Outcome::KeepsRunning, "", true, 3s},   // past its end
        // camera paths fail silently
        {"MissingCameraPath", [](const DataCopy& d) { d.remove("try1.rcc"); }, Outcome::KeepsRunning, ""},
        {"EmptyCameraPath", [](const DataCopy& d) { d.replace("try2.rcc", {}); }, Outcome::KeepsRunning, ""},
        {"GarbageCameraPaths",
         [](const DataCopy& d) {
             d.replace("try1.rcc", garbage(24 * 40 + 8, 11));
             d.replace("try2.rcc", garbage(5, 12));
             d.replace("try3.rcc", garbage(24 * 1000 + 13, 13));
         },
         Outcome::KeepsRunning, ""},
        // the frame-rate log's folder is a file: the log is written only by
        // builds with TOLMIRE_WRITE_FPS_LOG, and never stops the show
        {"UnwritableLogFolder", [](const DataCopy& d) { d.replace("logs", {'x'}); }, Outcome::KeepsRunning, ""},
        // effect files and the font
        {"MissingEffectFile", [](const DataCopy& d) { d.remove("cgeffects/fragment_Blur256.glsl"); },
         Outcome::KeepsRunning, ""},
        {"GarbageEffectFile", [](const DataCopy& d) { d.replace("cgeffects/fragment_Enhance2.glsl", garbage(3000, 5)); },
         Outcome::KeepsRunning, ""},
        // whole folders lost: still the data folder, each file handled as missing
        {"NoEffectFolder", [](const DataCopy& d) { d.remove("cgeffects"); }, Outcome::KeepsRunning, ""},
        {"NoMusicFolder", [](const DataCopy& d) { d.remove("music"); }, Outcome::EndsWithMessage, kNoSoundFile, true},
        {"MissingFont", [](const DataCopy& d) { d.remove("meshes/Acknowledge_TT_BRK.ttf"); }, Outcome::KeepsRunning, ""},
        {"CorruptFont",
         [](const DataCopy& d) {
             std::vector<uint8_t> font = d.original("meshes/Acknowledge_TT_BRK.ttf");
             const std::vector<uint8_t> noise = garbage(font.size() / 2, 3);
             std::copy(noise.begin(), noise.end(), font.begin() + static_cast<std::ptrdiff_t>(font.size() / 4));
             d.replace("meshes/Acknowledge_TT_BRK.ttf", font);
         },
         Outcome::KeepsRunning, ""},
        {"TruncatedFont",
         [](const DataCopy& d) {
             d.replace("meshes/Acknowledge_TT_BRK.ttf", firstBytes(d.original("meshes/Acknowledge_TT_BRK.ttf"), 900));
         },
         Outcome::KeepsRunning, ""},
        // no regular file in place of a data file: a FIFO nothing writes to,
        // /dev/zero through a link, a sparse file far larger than any of its kind
        {"FifoTexture", [](const DataCopy& d) { d.replaceWithFifo("textures/blob41b.jpg"); },
         Outcome::EndsWithMessage, "Jpg !: textures/blob41b.jpg"},
        {"FifoOverlay", [](const DataCopy& d) { d.replaceWithFifo("textures/6dota.jpg"); },
         Outcome::EndsWithMessage, "Jpg !: textures/6dota.jpg"},
        {"FifoSoundTrack", [](const DataCopy& d) { d.replaceWithFifo(kMusicFile); }, Outcome::EndsWithMessage,
         kNoSoundFile, true},
        {"FifoCameraPath", [](const DataCopy& d) { d.replaceWithFifo("try2.rcc"); }, Outcome::KeepsRunning,
         "try2.rcc: is not a regular file; the camera path is left out"},
        {"DevZeroCameraPath", [](const DataCopy& d) { d.replaceWithLink("try1.rcc", "/dev/zero"); },
         Outcome::KeepsRunning, "try1.rcc: is not a regular file; the camera path is left out"},
        {"FifoEffectFile", [](const DataCopy& d) { d.replaceWithFifo("cgeffects/fragment_Blur256.glsl"); },
         Outcome::KeepsRunning, "cgeffects/fragment_Blur256.glsl: the effect file is not a regular file"},
        {"DevZeroEffectFile",
         [](const DataCopy& d) { d.replaceWithLink("cgeffects/fragment_Enhance2.glsl", "/dev/zero"); },
         Outcome::KeepsRunning, "cgeffects/fragment_Enhance2.glsl: the effect file is not a regular file"},
        {"SparseEffectFile",
         [](const DataCopy& d) { d.replaceWithSparse("cgeffects/fragment_Blur_circular.glsl", off_t(1) << 30); },
         Outcome::KeepsRunning, "cgeffects/fragment_Blur_circular.glsl: the effect file is larger than 1 MB"},
        {"FifoFont", [](const DataCopy& d) { d.replaceWithFifo("meshes/Acknowledge_TT_BRK.ttf"); },
         Outcome::KeepsRunning, "the font file \"meshes/Acknowledge_TT_BRK.ttf\" is not a regular file"},
    };
    return cases;
}

bool hasSanitizerReport(const std::string& text)
{
    return text.find("Sanitizer") != std::string::npos || text.find("runtime error:") != std::string::npos;
}

class BadData : public testing::TestWithParam<BadDataCase> {};

TEST_P(BadData, EndsCleanlyOrKeepsShowing)
{
    const BadDataCase& c = GetParam();
    const DataCopy data(c.name);
    c.spoil(data);
    const RunResult run = runDemo(data, c.music, c.runOn);

    ASSERT_FALSE(run.hung) << "the demo did not end even when killed";
    std::printf("peak resident memory: %ld MB (bound %ld MB); %llu frames in %.1f s\n", run.peakMemoryMb,
                kPeakMemoryBoundMb, static_cast<unsigned long long>(run.frames), run.watchedSeconds);
    RecordProperty("peak_resident_mb", static_cast<int>(run.peakMemoryMb));
    EXPECT_GT(run.peakMemoryMb, 0);
    // Below the bound is a pass either way; above it counts only when the figure is the child's own.
    if (run.peakMemoryKnown || run.peakMemoryMb < kPeakMemoryBoundMb)
        EXPECT_LT(run.peakMemoryMb, kPeakMemoryBoundMb) << "peak resident memory, MB";
    else
        std::printf("peak resident memory not known: this process's own peak is higher\n");
    EXPECT_EQ(run.signal, 0) << "the demo died of signal " << run.signal << "\n" << run.stderrText;
    EXPECT_FALSE(hasSanitizerReport(run.stderrText)) << run.stderrText;
    if (c.outcome == Outcome::EndsWithMessage) {
        ASSERT_TRUE(run.exited) << "still running after " << run.watchedSeconds << " s (" << run.frames
                                << " frames shown)\n" << run.stderrText;
        EXPECT_EQ(run.frames, 0u) << "a start-up failure ends before the show";
        EXPECT_EQ(run.exitCode, 1) << "a start-up failure ends with exit code 1";
        EXPECT_NE(run.stderrText.find(c.message + "\n"), std::string::npos)
            << "expected \"" << c.message << "\" on stderr, got:\n" << run.stderrText;
    } else {
        EXPECT_FALSE(run.exited) << "ended early with code " << run.exitCode << " after " << run.frames
                                 << " frames:\n" << run.stderrText;
        EXPECT_GE(run.frames, kShownFrames) << "showed too few frames in " << run.watchedSeconds << " s:\n"
                                            << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos)
            << "expected \"" << c.message << "\" on stderr, got:\n" << run.stderrText;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, BadData, testing::ValuesIn(badDataCases()),
                         [](const testing::TestParamInfo<BadDataCase>& info) { return std::string(info.param.name); });

}  // namespace
