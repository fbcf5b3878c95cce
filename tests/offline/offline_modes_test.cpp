// The offline modes end to end: the demo program run headless from the data
// folder, its files checked (PNG pixels, ffprobe's view of the video, the
// benchmark's JSON), plus a still compared with a frame stepped to from 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_writer.h"
#include "shell/offline_show.h"

namespace {
const std::string kDataDir = std::string(TOLMIRE_BINARY_DIR) + "/data";
const std::string kDemo = std::string(TOLMIRE_BINARY_DIR) + "/demo";

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string scratch(const std::string& name)
{
    const std::string dir = testing::TempDir() + "offline_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Runs a command line in the data folder; stdout and stderr are kept apart.
ProgramRun runIn(const std::string& commandLine)
{
    const std::string out = scratch("out.txt"), err = scratch("err.txt");
    const std::string command = "cd '" + kDataDir + "' && " + commandLine + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

ProgramRun demo(const std::string& arguments) { return runIn("'" + kDemo + "' " + arguments); }

// A small JSON reader: true when `text` is one well-formed value; collects the
// string values of every "name" key.
struct Json {
    const std::string& s;
    size_t i = 0;
    std::vector<std::string> names;
    void space() { while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i; }
    bool string(std::string& out)
    {
        if (s[i] != '"') return false;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\') ++i;
            out += s[i];
        }
        return i++ < s.size();
    }
    bool value()
    {
        space();
        if (i >= s.size()) return false;
        std::string text;
        if (s[i] == '"') return string(text);
        if (s[i] == '{' || s[i] == '[') {
            const char close = s[i] == '{' ? '}' : ']';
            const bool object = close == '}';
            ++i;
            space();
            if (s[i] == close) return ++i, true;
            for (;;) {
                std::string key;
                if (object) {
                    space();
                    if (!string(key)) return false;
                    space();
                    if (s[i++] != ':') return false;
                    space();
                    std::string name;
                    if (key == "name" && s[i] == '"') {
                        if (!string(name)) return false;
                        names.push_back(name);
                    } else if (!value()) return false;
                } else if (!value()) return false;
                space();
                if (s[i] == ',') { ++i; continue; }
                if (s[i] == close) return ++i, true;
                return false;
            }
        }
        char* end = nullptr;
        std::strtod(s.c_str() + i, &end);
        if (end == s.c_str() + i) return false;
        i = static_cast<size_t>(end - s.c_str());
        return true;
    }
    bool whole() { bool ok = value(); space(); return ok && i == s.size(); }
};

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) most = std::max(most, std::abs(int(a[k]) - int(b[k])));
    return most;
}
}

TEST(OfflineModes, StillsAreByteIdenticalAndMatchAFrameSteppedFromZero)
{
    ASSERT_TRUE(std::filesystem::exists(kDataDir + "/textures")) << "no generated data";
    const std::string a = scratch("a.png"), b = scratch("b.png");
    // 8 s at 15 fps: the warm-up starts at 2 s, well after 0
    const ProgramRun first = demo("--still 8 '" + a + "' --fps 15");
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(demo("--still 8 '" + b + "' --fps 15").code, 0);
    const std::string bytes = readFile(a);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == readFile(b)) << "two stills of the same time differ";

    int width = 0, height = 0;
    std::vector<uint8_t> still;
    ASSERT_TRUE(readPng(a, width, height, still));
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);

    // The same frame reached by playing from 0 at 15 fps.
    ASSERT_EQ(chdir(kDataDir.c_str()), 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    OfflineShow show;
    std::string error;
    ASSERT_TRUE(openOfflineShow(show, 800, 600, error)) << error;
    for (long k = 0; k <= 120; ++k) renderShowFrame(show, gridTime(0.0, 15.0, k));
    const uint8_t* played = readShowFrame(show);
    const std::vector<uint8_t> stepped(played, played + still.size());
    long bright = 0;
    for (uint8_t v : still) bright += v > 40;
    EXPECT_GT(bright, 1000) << "the still is black";
    EXPECT_LE(maxDifference(still, stepped), 3) << "the still is not the frame playing shows";
}

// Steps: neighbouring pixels (across and down) inside columns [left, right)
// whose brightness jumps by more than an eighth of the range in one pixel; an
// edge drawn without smoothing is a staircase of such steps.
long steps(const std::vector<uint8_t>& rgb, int width, int height, int left, int right)
{
    auto luma = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    };
    long count = 0;
    for (int y = 0; y + 1 < height; ++y)
        for (int x = left; x + 1 < right; ++x) {
            count += std::abs(luma(x, y) - luma(x + 1, y)) > 32;
            count += std::abs(luma(x, y) - luma(x, y + 1)) > 32;
        }
    return count;
}

// --supersample 2 is the plain picture with its sheet edges and outlines
// smoothed (fewer steps; the glow, grain and pictures keep theirs) and nothing
// else moved (small mean
// difference), the black bars kept. (That 1 is the plain picture to the byte
// is the same code path as no option: checked against the code before it.)
TEST(OfflineModes, SupersampledStillsHaveSmoothEdges)
{
    ASSERT_TRUE(std::filesystem::exists(kDataDir + "/textures")) << "no generated data";
    const std::string plain = scratch("plain.png"), smooth = scratch("smooth.png");
    // 60 s at 1 fps: 60 frames from 0; 800x450 puts 100 black columns left and
    // right of a 600 x 450 picture (smaller pictures are shrunk so much that
    // the shrinking makes its own steps)
    const std::string shape = " --fps 1 --size 800x450";
    ASSERT_EQ(demo("--still 60 '" + plain + "'" + shape).code, 0);
    const ProgramRun run = demo("--still 60 '" + smooth + "' --supersample 2" + shape);
    ASSERT_EQ(run.code, 0) << run.err;

    int width = 0, height = 0;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(readPng(plain, width, height, a));
    ASSERT_TRUE(readPng(smooth, width, height, b));
    ASSERT_EQ(a.size(), b.size());
    const long plainSteps = steps(a, width, height, 101, 699), smoothSteps = steps(b, width, height, 101, 699);
    std::fprintf(stderr, "steps: plain %ld, supersampled %ld\n", plainSteps, smoothSteps);
    EXPECT_GT(plainSteps, 1000) << "no edges to compare";
    EXPECT_LT(smoothSteps * 10, plainSteps * 9) << "supersampling left the stair steps";
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k) sum += std::abs(int(a[k]) - int(b[k]));
    EXPECT_LT(sum / double(a.size()), 6.0) << "supersampling changed more than the edges";
    int barMost = 0;
    for (int y = 0; y < height; ++y)
        for (int x : {0, 99, 700, 799})
            for (int c = 0; c < 3; ++c) barMost = std::max<int>(barMost, b[(size_t(y) * width + x) * 3 + c]);
    EXPECT_EQ(barMost, 0) << "the black bars are not black";
}

TEST(OfflineModes, ShortCaptureHasEveryFrameAndItsSound)
{
    if (std::system("command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffprobe";
    const std::string video = scratch("short.mp4");
    const ProgramRun run = demo("--capture '" + video + "' --from 170 --to 172 --fps 10 --size 160x120");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("20/20 frames"), std::string::npos) << run.err;
    const ProgramRun probe = runIn("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames,"
                            "duration,width,height -of default=noprint_wrappers=1 '" + video + "'");
    ASSERT_EQ(probe.code, 0) << probe.err;
    EXPECT_NE(probe.out.find("codec_name=h264"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("width=160"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("nb_read_frames=20\n"), std::string::npos) << probe.out;
    const size_t audio = probe.out.find("codec_type=audio");
    ASSERT_NE(audio, std::string::npos) << probe.out;
    const size_t duration = probe.out.find("duration=", audio);
    ASSERT_NE(duration, std::string::npos);
    EXPECT_NEAR(std::atof(probe.out.c_str() + duration + 9), 2.0, 0.05) << probe.out;
}

TEST(OfflineModes, BenchmarkJsonParsesAndNamesEverySectionOfTheRange)
{
    const ProgramRun run = demo("--benchmark --json --from 17.5 --to 18.5 --fps 4 --size 160x120 --repeat 2");
    ASSERT_EQ(run.code, 0) << run.err;
    Json json{run.out, 0, {}};
    ASSERT_TRUE(json.whole()) << run.out;
    EXPECT_EQ(json.names, (std::vector<std::string>{"intro", "build"})) << run.out;
    EXPECT_NE(run.out.find("\"frames\": 8,"), std::string::npos) << run.out;   // 4 frames, twice
    EXPECT_NE(run.out.find("\"median_ms\""), std::string::npos);
    EXPECT_NE(run.out.find("\"p95_ms\""), std::string::npos);
    EXPECT_NE(run.out.find("\"p99_ms\""), std::string::npos);
    EXPECT_NE(run.out.find("\"worst_ms\""), std::string::npos);
    // one resident-memory figure per pass, each a plausible size in MB
    double first = 0.0, second = 0.0;
    const size_t resident = run.out.find("\"resident_mb\": [");
    ASSERT_NE(resident, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + resident, "\"resident_mb\": [%lf, %lf]", &first, &second), 2) << run.out;
    EXPECT_GT(first, 10.0);
    EXPECT_GT(second, 10.0);
    // the heap after each pass: the same frames again keep nothing more
    const size_t heap = run.out.find("\"heap_mb\": [");
    ASSERT_NE(heap, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + heap, "\"heap_mb\": [%lf, %lf]", &first, &second), 2) << run.out;
    EXPECT_GT(first, 1.0);
    EXPECT_LT(std::abs(second - first), 0.5) << run.out;
    // the program thread's CPU time a frame: some, and no more than a frame
    // lasts (the rasteriser threads' time is not counted)
    double threadMs = 0.0, fps = 0.0;
    const size_t overall = run.out.find("\"overall\":");
    ASSERT_NE(overall, std::string::npos) << run.out;
    const size_t fpsAt = run.out.find("\"fps\": ", overall);
    const size_t threadAt = run.out.find("\"program_thread_cpu_ms\": ", overall);
    ASSERT_NE(fpsAt, std::string::npos) << run.out;
    ASSERT_NE(threadAt, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + fpsAt, "\"fps\": %lf", &fps), 1) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + threadAt, "\"program_thread_cpu_ms\": %lf", &threadMs), 1) << run.out;
    EXPECT_GT(threadMs, 0.1) << run.out;
    EXPECT_LE(threadMs, 1000.0 / fps) << run.out;
}

TEST(OfflineModes, BadOutputsEndWithOneLineAndAFailureCode)
{
    struct Case { std::string arguments; int code; const char* says; };
    const Case cases[] = {
        {"--still 3 /nonexistent-folder/x.png", 1, "cannot write"},
        {"--still 3 textures", 1, "cannot write 'textures': Is a directory"},
        {"--capture /nonexistent-folder/x.mp4 --from 1 --to 1.1", 1, "cannot write"},
        {"--still 3 x.png --size 3x3", 2, "bad --size"},
        {"--still 3 x.png --supersample 5", 2, "bad --supersample"},
        {"--benchmark --supersample 2", 2, "--supersample goes with"},
        {"--capture x.mp4 --nonsense", 2, "unknown option"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = demo(c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // no encoder on the path
    const ProgramRun run = runIn("PATH=/nonexistent '" + kDemo + "' --capture '" + scratch("x.mp4") + "' --from 1 --to 1.1");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no video encoder"), std::string::npos) << run.err;
}

namespace {
// Files whose names start with a dot in `folder`: temporary files left behind.
std::vector<std::string> hiddenFiles(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().front() == '.') found.push_back(entry.path().string());
    return found;
}

int videoFrames(const std::string& video)
{
    const ProgramRun probe = runIn("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                                   "-of csv=p=0 '" + video + "'");
    return probe.code == 0 ? std::atoi(probe.out.c_str()) : -1;
}

size_t filesIn(const std::string& folder)
{
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) count += entry.is_regular_file();
    return count;
}
}

// SIGINT, SIGTERM and SIGHUP alike in every offline mode: exit code 128 + the
// signal, one line on what was written. A capture keeps a playable video of
// the frames written, the same frames as the frame files; a still stopped
// before its frame leaves no file at all.
TEST(OfflineModes, SignalsStopEveryModeWithTheirCodeAndWhatWasWritten)
{
    if (std::system("command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffprobe";
    struct Case { int signal; bool capture; };
    for (const Case c : {Case{SIGINT, true}, Case{SIGHUP, true}, Case{SIGTERM, false}}) {
        const std::string folder = scratch("signal_" + std::to_string(c.signal));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string video = folder + "/cut.mp4", frames = folder + "/frames", still = folder + "/still.png";
        const std::string err = folder + "/../signal_err.txt";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(kDataDir.c_str()) != 0) _exit(99);
            if (!freopen(err.c_str(), "w", stderr)) _exit(97);
            if (c.capture)
                execl(kDemo.c_str(), "demo", "--capture", video.c_str(), "--frames", frames.c_str(), "--from", "0", "--to",
                      "30", "--fps", "10", "--size", "160x120", static_cast<char*>(nullptr));
            else
                // supersampled, so that even on many cores its warm-up lasts well past the signal
                execl(kDemo.c_str(), "demo", "--still", "150", still.c_str(), "--fps", "240", "--supersample", "3",
                      static_cast<char*>(nullptr));
            _exit(98);
        }
        // a capture: a few frames in; a still: within its start-up or its warm-up
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        if (c.capture)
            while (!std::filesystem::exists(frames + "/frame-000004.png") && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, c.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string said = readFile(err);
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.signal) << ": ended by signal\n" << said;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << said;
        const std::string last = said.substr(said.rfind('\n', said.size() - 2) + 1);
        EXPECT_EQ(last.rfind(std::string("demo: interrupted (SIG") + sigabbrev_np(c.signal) + "): ", 0), 0u) << said;
        EXPECT_EQ(hiddenFiles(folder), std::vector<std::string>{});
        if (!c.capture) {
            EXPECT_NE(last.find("nothing written"), std::string::npos) << said;
            EXPECT_FALSE(std::filesystem::exists(still));
            continue;
        }
        const int read = videoFrames(video);
        EXPECT_GE(read, 5) << said;
        EXPECT_LT(read, 300);
        EXPECT_EQ(static_cast<size_t>(read), filesIn(frames)) << "the video and the frame files hold other frames";
        EXPECT_NE(last.find(std::to_string(read) + " of 300 frames written to '" + video + "' and '" + frames + "'"),
                  std::string::npos) << said;
        EXPECT_EQ(hiddenFiles(frames), std::vector<std::string>{});
    }
}

// A full disk (a small tmpfs; mounting needs root, as CI runs): a failed
// capture leaves no video, not even the part ffmpeg wrote before it ended
// with code 0, and of the frame files only whole ones; nothing temporary.
TEST(OfflineModes, AFullDiskLeavesNoVideoAndOnlyWholeFrames)
{
    const std::string disk = scratch("full_disk");
    std::filesystem::create_directories(disk);
    struct Case { const char* size; bool frames; };
    for (const Case c : {Case{"16k", false}, Case{"16k", true}}) {
        if (std::system(("mount -t tmpfs -o size=" + std::string(c.size) + " tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
        // from 0: no warm-up, so each run takes a second or two
        std::string arguments = "--capture '" + disk + "/show.mp4' --from 0 --to 1 --fps 10 --size 160x120";
        if (c.frames) arguments += " --frames '" + disk + "/frames'";
        const ProgramRun run = demo(arguments);
        EXPECT_EQ(run.code, 1) << c.size << "\n" << run.err;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(disk + "/show.mp4")) << c.size << "\n" << run.err;
        EXPECT_EQ(hiddenFiles(disk), std::vector<std::string>{});
        if (c.frames) {
            EXPECT_GT(filesIn(disk + "/frames"), 0u) << "the disk takes a few frames";
            EXPECT_EQ(hiddenFiles(disk + "/frames"), std::vector<std::string>{});
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(disk + "/frames", error)) {
                int width = 0, height = 0;
                std::vector<uint8_t> rgb;
                EXPECT_TRUE(readPng(entry.path().string(), width, height, rgb)) << entry.path() << " is not whole";
            }
        }
        std::system(("umount '" + disk + "'").c_str());
    }
}
