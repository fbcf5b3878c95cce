// The offline modes end to end: the demo program run headless from the data
// folder, its files checked (PNG pixels, ffprobe's view of the video, the
// benchmark's JSON), plus a still compared with a frame stepped to from 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Every offline frame comes from one grid of whole frame numbers: a range
// split at an odd frame (frame 13 of a run from 176 s at 60 fps, whose time is
// not a short decimal) gives the same bytes as the run in one piece, warm-ups
// included, and a still at such a frame is that frame of the run.
TEST(OfflineModes, ARangeSplitAtAnOddFrameGivesTheSameBytes)
{
    ASSERT_TRUE(std::filesystem::exists(kDataDir + "/textures")) << "no generated data";
    const std::string one = scratch("split_one"), second = scratch("split_second"), still = scratch("split_still.png");
    std::filesystem::remove_all(one);
    std::filesystem::remove_all(second);
    const std::string size = " --size 160x120";
    ASSERT_EQ(demo("--frames '" + one + "' --from 176 --to 176.5" + size).code, 0);
    const ProgramRun run = demo("--frames '" + second + "' --from 176.21666666666667 --to 176.5" + size);
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(demo("--still 176.28333333333333 '" + still + "'" + size).code, 0);   // frame 17 of the run
    auto frame = [](const std::string& dir, int k) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", k);
        return readFile(dir + name);
    };
    int differing = 0;
    for (int k = 0; k < 17; ++k) {
        const std::string whole = frame(one, 13 + k);
        ASSERT_GT(whole.size(), 100u) << "frame " << 13 + k << " missing";
        differing += whole != frame(second, k);
    }
    EXPECT_EQ(differing, 0) << "frames of the second part differ from the run in one piece";
    EXPECT_TRUE(readFile(still) == frame(one, 17)) << "the still is not the run's frame";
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
    struct Case { int signal; bool capture; const char* jobs; };
    // the last: three parts side by side, signalled through the process that runs them
    for (const Case c : {Case{SIGINT, true, "1"}, Case{SIGHUP, true, "1"}, Case{SIGTERM, false, ""},
                         Case{SIGTERM, true, "3"}}) {
        const std::string folder = scratch("signal_" + std::to_string(c.signal) + "_" + c.jobs);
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
                      "30", "--fps", "10", "--size", "160x120", "--jobs", c.jobs, static_cast<char*>(nullptr));
            else
                // supersampled, so that even on many cores its warm-up lasts well past the signal
                execl(kDemo.c_str(), "demo", "--still", "150", still.c_str(), "--fps", "240", "--supersample", "3",
                      static_cast<char*>(nullptr));
            _exit(98);
        }
        // a capture: a few frames in; a still: within its start-up or its warm-up
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        // (with parts: the third, from frame 200, a few frames in too)
        const std::string waitFor = frames + (std::string(c.jobs) == "3" ? "/frame-000204.png" : "/frame-000004.png");
        if (c.capture)
            while (!std::filesystem::exists(waitFor) && std::chrono::steady_clock::now() < deadline)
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

// --jobs: parts side by side give the same video bytes and frame files as
// one process. A part that fails is named, nothing carries the video's name,
// its finished segments are kept; the part rendered again alone (--part) and
// the same command then join what was kept into the same video.
TEST(OfflineModes, PartsSideBySideGiveTheSameVideoAndFramesAsOneProcess)
{
    if (std::system("command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffprobe";
    const std::string folder = scratch("jobs");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // 60 frames: three segments of 2 s at 10 fps
    const std::string range = " --from 170 --to 176 --fps 10 --size 160x120";
    const std::string one = folder + "/one.mp4", three = folder + "/three.mp4";
    // (this one named relative to the working folder)
    const ProgramRun single = runIn("cd '" + folder + "' && TOLMIRE_DATA='" + kDataDir + "' '" + kDemo +
                                    "' --capture one.mp4 --frames f1" + range + " --jobs 1");
    ASSERT_EQ(single.code, 0) << single.err;

    // the third part cannot write its frame 45
    const std::string frames = folder + "/f3", blocked = frames + "/frame-000045.png";
    std::filesystem::create_directories(blocked);
    const std::string command = "--capture '" + three + "' --frames '" + frames + "'" + range;
    const ProgramRun failed = demo(command + " --jobs 3");
    EXPECT_EQ(failed.code, 1) << failed.err;
    EXPECT_NE(failed.err.find("part 3 of 3 (frames 40 to 59"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(three)) << "a video of a failed run carries the final name";
    EXPECT_EQ(hiddenFiles(folder), std::vector<std::string>{folder + "/.three.mp4.parts"});
    std::filesystem::remove(blocked);
    const ProgramRun part = demo(command + " --part 3/3");
    EXPECT_EQ(part.code, 0) << part.err;
    EXPECT_FALSE(std::filesystem::exists(three));
    const ProgramRun joined = demo(command + " --jobs 3");
    ASSERT_EQ(joined.code, 0) << joined.err;
    EXPECT_NE(joined.err.find("60/60 frames"), std::string::npos) << joined.err;
    EXPECT_NE(joined.err.find("60 of these frames were finished by a run before"), std::string::npos) << joined.err;

    EXPECT_TRUE(readFile(one) == readFile(three)) << "the video of three parts differs from one process's";
    EXPECT_EQ(videoFrames(three), 60);
    int differing = 0;
    for (int k = 0; k < 60; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", k);
        const std::string a = readFile(folder + "/f1" + name);
        differing += a.size() < 100 || a != readFile(frames + name);
    }
    EXPECT_EQ(differing, 0) << "frame files differ";
    EXPECT_EQ(hiddenFiles(folder), std::vector<std::string>{});
}

// scripts/render-farm.sh with GNU parallel, this machine as its only host
// (-S :): the parts rendered as jobs of parallel, their segments sent back as
// tar streams, and the join give the same video as one process.
TEST(OfflineModes, RenderFarmScriptGivesTheSameVideo)
{
    if (std::system("command -v parallel >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "no GNU parallel (apt-get install parallel) or no ffprobe";
    const std::string folder = scratch("farm");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string range = " --from 170 --to 174 --fps 10 --size 160x120";   // two segments
    const ProgramRun single = demo("--capture '" + folder + "/one.mp4'" + range + " --jobs 1");
    ASSERT_EQ(single.code, 0) << single.err;
    const ProgramRun farm = runIn("'" + std::string(TOLMIRE_SOURCE_DIR) + "/scripts/render-farm.sh' -S : --parts 2 " +
                                  "--program '" + kDemo + "' --data '" + kDataDir + "' -- --capture '" + folder +
                                  "/farm.mp4'" + range);
    ASSERT_EQ(farm.code, 0) << farm.err;
    EXPECT_NE(farm.err.find("part 2 of 2 (frames 20 to 39"), std::string::npos) << farm.err;
    // the join found every segment sent back and rendered nothing itself
    EXPECT_NE(farm.err.find("40 of these frames were finished by a run before"), std::string::npos) << farm.err;
    EXPECT_TRUE(readFile(folder + "/one.mp4") == readFile(folder + "/farm.mp4")) << "the farm's video differs";
    EXPECT_EQ(hiddenFiles(folder), std::vector<std::string>{});
}

// Outputs that are not plain files are written as the shell's `>` writes
// them: through a symbolic link to its target (the link stays), into a FIFO
// to its reader, into a device in place (a node made in a scratch folder:
// needs root), and `--still T /dev/null` works for a plain user.
TEST(OfflineModes, OutputsThroughLinksIntoFifosAndDevices)
{
    if (std::system("command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffprobe";
    const std::string folder = scratch("outputs");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto isPng = [](const std::string& path) {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        return readPng(path, width, height, rgb) && width == 160;
    };

    // a link to an older file, and a link to a name not made yet (stills at
    // 0.5 s: few frames from 0)
    { std::ofstream(folder + "/older.png") << "older"; }
    std::filesystem::create_symlink("older.png", folder + "/link.png");
    std::filesystem::create_symlink("sub/../new.png", folder + "/dangling.png");
    std::filesystem::create_directories(folder + "/sub");
    for (const char* name : {"link.png", "dangling.png"}) {
        const ProgramRun run = demo("--still 0.5 '" + folder + "/" + name + "' --size 160x120");
        EXPECT_EQ(run.code, 0) << name << "\n" << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + name)) << name << " was replaced";
    }
    EXPECT_TRUE(isPng(folder + "/older.png")) << "the link's target was not written";
    EXPECT_TRUE(isPng(folder + "/new.png")) << "the dangling link's target was not made";

    // a FIFO with a reader: a still, then a video (a fragmented MP4, as the stream cannot be sought in)
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& arguments : {std::string("--still 0.5 '" + fifo + "' --size 160x120"),
                                         "--capture '" + fifo + "' --from 0 --to 0.5 --fps 10 --size 160x120"}) {
        const bool video = arguments.rfind("--capture", 0) == 0;
        const std::string got = folder + (video ? "/got.mp4" : "/got.png");
        const ProgramRun run = runIn("{ timeout 60 cat '" + fifo + "' >'" + got + "' & '" + kDemo + "' " + arguments +
                                     "; wait; }");   // braced: all of it in the data folder
        EXPECT_EQ(run.code, 0) << arguments << "\n" << run.err;
        EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo) << "the FIFO was replaced";
        if (video) EXPECT_EQ(videoFrames(got), 5) << run.err;
        else EXPECT_TRUE(isPng(got)) << "the reader of the FIFO got no PNG";
    }

    // /dev/null for a plain user (as root: the nobody account, where setpriv is there)
    const std::string asPlainUser = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") == 0) {
        const ProgramRun run = runIn(asPlainUser + "'" + kDemo + "' --still 0.5 /dev/null --size 160x120");
        EXPECT_EQ(run.code, 0) << run.err;
    }

    // a character device (1, 3: a null device) made in the scratch folder
    const std::string node = folder + "/node";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        std::fprintf(stderr, "no device node (needs root): that case skipped\n");
    } else {
        for (const std::string& arguments : {std::string("--still 0.5 '" + node + "' --size 160x120"),
                                             "--capture '" + node + "' --from 0 --to 0.5 --fps 10 --size 160x120"}) {
            const ProgramRun run = demo(arguments);
            EXPECT_EQ(run.code, 0) << arguments << "\n" << run.err;
            EXPECT_EQ(std::filesystem::status(node).type(), std::filesystem::file_type::character) << arguments;
        }
    }
    EXPECT_EQ(hiddenFiles(folder), std::vector<std::string>{});
}

// A full disk (a small tmpfs; mounting needs root, as CI runs): a failed
// capture leaves no video, not even the part ffmpeg wrote before it ended
// with code 0, and of the frame files only whole ones; nothing temporary.
// Frame files alone fail the same way (they are written on a thread of their
// own, whose failure must reach the run).
TEST(OfflineModes, AFullDiskLeavesNoVideoAndOnlyWholeFrames)
{
    const std::string disk = scratch("full_disk");
    std::filesystem::create_directories(disk);
    struct Case { const char* size; bool frames; bool video; };
    for (const Case c : {Case{"16k", false, true}, Case{"16k", true, true}, Case{"16k", true, false}}) {
        if (std::system(("mount -t tmpfs -o size=" + std::string(c.size) + " tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
        // from 0: no warm-up, so each run takes a second or two
        std::string arguments = "--from 0 --to 1 --fps 10 --size 160x120";
        if (c.video) arguments += " --capture '" + disk + "/show.mp4'";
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
