#include "shell/offline_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "assets/data_location.h"
#include "platform/platform.h"
#include "platform/memory_shortage.h"
#include "platform/output_file.h"
#include "platform/png_writer.h"
#include "platform/termination.h"
#include "platform/video_writer.h"
#include "shell/offline_plan.h"
#include "shell/offline_show.h"
#include "shell/options.h"
#include "timing/frame_driver.h"

namespace {
constexpr int kExitFailed = 1;
constexpr int kExitSignalBase = 128;   // a run ended by a signal exits with 128 + its number
constexpr double kProgressInterval = 0.25;        // seconds between redraws on a terminal
constexpr double kProgressLogInterval = 10.0;     // seconds between lines when stderr is a file
constexpr double kMegabyte = 1024.0 * 1024.0;

struct Settings {
    int width = kDefaultWidth, height = kDefaultHeight;
    double fps = kDefaultFps;
    double from = 0.0, to = kShowEnd;
};

Settings settingsOf(const DemoOptions& o)
{
    Settings s;
    if (o.width > 0) {
        s.width = o.width;
        s.height = o.height;
    }
    if (o.fps > 0.0) s.fps = o.fps;
    if (o.from >= 0.0) s.from = o.from;
    if (o.to >= 0.0) s.to = o.to;
    return s;
}

int fail(const std::string& reason)
{
    std::fprintf(stderr, "%s: %s\n", programName().c_str(), reason.c_str());
    return kExitFailed;
}

bool interrupted() { return terminationRequested(); }

// One line on what a run stopped by SIGINT, SIGTERM or SIGHUP leaves, and its exit code.
int endInterrupted(const std::string& written)
{
    const int signal = terminationSignal();
    const char* name = sigabbrev_np(signal);
    std::fprintf(stderr, "%s: interrupted (SIG%s): %s\n", programName().c_str(), name ? name : "?", written.c_str());
    return kExitSignalBase + signal;
}

double secondsSince(int64_t start)
{
    return static_cast<double>(performanceCounter() - start) / static_cast<double>(performanceFrequency());
}

// Progress bar on stderr: one redrawn line on a terminal, a line now and then otherwise.
struct Progress {
    long total = 0;
    double showSecondsPerFrame = 0.0;
    int64_t start = 0;
    double lastShown = -1e9;
    bool terminal = false;
    bool onTerminalOnly = false;   // a still: no log lines when stderr is a file
    long warmUpFrames = 0;         // the first frames of `total` are drawn, not written

    void begin(long frames, double fps)
    {
        total = frames;
        showSecondsPerFrame = 1.0 / fps;
        start = performanceCounter();
        terminal = stderrIsTerminal();
    }

    void show(long done)
    {
        if (onTerminalOnly && !terminal) return;
        const double elapsed = secondsSince(start);
        const bool last = done == total;
        if (!last && elapsed - lastShown < (terminal ? kProgressInterval : kProgressLogInterval)) return;
        lastShown = elapsed;
        const double speed = elapsed > 0.0 ? done * showSecondsPerFrame / elapsed : 0.0;
        const double left = done > 0 ? elapsed / done * (total - done) : 0.0;
        // The warm-up's frames count in the time left, not in the frames written.
        const long written = done > warmUpFrames ? done - warmUpFrames : 0;
        std::fprintf(stderr, terminal ? "\r%s" : "%s\n",
                     progressLine(written, total - warmUpFrames, speed, left).c_str());
        if (terminal && last) std::fputc('\n', stderr);
    }

    void end()
    {
        if (terminal) std::fputc('\n', stderr);
    }
};

long warmUpLength(double target, double fps) { return warmUpFrameCount(warmUpStart(target, fps), target, fps); }

// Renders the grid frames before `target` that let the trails settle; they
// count in the progress (a supersampled warm-up takes a while).
void warmUp(OfflineShow& show, double target, double fps, Progress& progress)
{
    const double start = warmUpStart(target, fps);
    const long frames = warmUpFrameCount(start, target, fps);
    for (long k = 0; k < frames && !interrupted(); ++k) {
        renderShowFrame(show, gridTime(start, fps, k));
        progress.show(k + 1);
    }
}

int runStill(const DemoOptions& options)
{
    const Settings s = settingsOf(options);
    std::string error;
    if (!checkOutputPath(options.stillPath, error)) return fail(error);
    OfflineShow show;
    if (!openOfflineShow(show, s.width, s.height, error, options.supersample)) return fail(error);
    Progress progress;
    progress.onTerminalOnly = true;
    progress.warmUpFrames = warmUpLength(options.stillTime, s.fps);
    progress.begin(progress.warmUpFrames + 1, s.fps);
    warmUp(show, options.stillTime, s.fps, progress);
    if (interrupted()) {
        progress.end();
        return endInterrupted("nothing written");
    }
    renderShowFrame(show, options.stillTime);
    progress.show(progress.total);
    if (!writePng(options.stillPath.c_str(), s.width, s.height, readShowFrame(show), error)) return fail(error);
    if (interrupted()) return endInterrupted("'" + options.stillPath + "' written");   // it came during the last frame
    return 0;
}

bool prepareFramesDir(const std::string& dir, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (!std::filesystem::is_directory(dir)) {
        error = "cannot make the folder '" + dir + "'" + (code ? ": " + code.message() : "");
        return false;
    }
    return true;
}

std::string framePath(const std::string& dir, long frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", frame);
    return dir + name;
}

// What a capture stopped after `done` frames leaves: the video of them and the frame files.
std::string captureWritten(const DemoOptions& options, long done, long frames)
{
    if (done == 0) return "nothing written";
    std::string where;
    if (!options.capturePath.empty()) where = "'" + options.capturePath + "'";
    if (!options.framesDir.empty()) where += (where.empty() ? "'" : " and '") + options.framesDir + "'";
    return std::to_string(done) + " of " + std::to_string(frames) + " frames written to " + where;
}

int runCapture(const DemoOptions& options)
{
    const Settings s = settingsOf(options);
    const long frames = capturedFrameCount(s.from, s.to, s.fps);
    std::string error;
    if (frames <= 0) return fail("the range --from/--to holds no frame at this --fps");
    if (!options.framesDir.empty() && !prepareFramesDir(options.framesDir, error)) return fail(error);
    OfflineShow show;
    VideoWriter video;
    if (!openOfflineShow(show, s.width, s.height, error, options.supersample)) return fail(error);
    const double length = static_cast<double>(frames) / s.fps;
    const std::string audio = show.track ? dataPath(kOfflineMusicFile) : "";
    if (!options.capturePath.empty() && !openVideo(video, options.capturePath, s.width, s.height, s.fps, audio,
                                                   s.from, length, error))
        return fail(error);

    Progress progress;
    const long warmUpCount = warmUpLength(s.from, s.fps);
    progress.warmUpFrames = warmUpCount;
    progress.begin(warmUpCount + frames, s.fps);
    warmUp(show, s.from, s.fps, progress);
    long done = 0;
    bool ok = true;
    for (; done < frames && ok && !interrupted(); ++done) {
        renderShowFrame(show, gridTime(s.from, s.fps, done));
        const uint8_t* picture = readShowFrame(show);
        if (video.pipe >= 0 && !writeVideoFrame(video, picture)) {
            ok = false;
            error = "the video encoder (ffmpeg) stopped taking frames (see its message above)";
        }
        if (ok && !options.framesDir.empty())
            ok = writePng(framePath(options.framesDir, done).c_str(), s.width, s.height, picture, error);
        if (ok) progress.show(warmUpCount + done + 1);
    }
    if (done < frames) progress.end();
    // A failed capture leaves no video; an interrupted one the video of the frames written.
    if (!ok || done == 0) discardVideo(video);
    if (!ok) return fail(error);
    if (!closeVideo(video, error)) return fail(error);
    if (interrupted()) return endInterrupted(captureWritten(options, done, frames));
    return 0;
}

// --- benchmark ---

// Memory of the process after a pass of the benchmark.
struct PassMemory {
    double residentMb;
    double heapMb;
};

struct SectionFigures {
    const ShowSection* section;
    long frames;
    double totalSeconds;
    FrameStatistics stats;
};

void printText(const Settings& s, int repeat, const std::vector<SectionFigures>& rows, const SectionFigures& all,
               double wallSeconds, double threadCpuMs, const std::vector<PassMemory>& memory)
{
    std::printf("benchmark: %d x %d, steps of 1/%g s, show %.1f-%.1f s, %d pass%s, renderer %s\n", s.width, s.height,
                s.fps, s.from, s.to, repeat, repeat == 1 ? "" : "es", rendererName());
    std::printf("%-9s %7s %7s %7s %10s %8s %8s %9s %7s\n", "section", "from", "to", "frames", "median ms", "p95 ms",
                "p99 ms", "worst ms", "fps");
    auto line = [](const char* name, double from, double to, const SectionFigures& f) {
        std::printf("%-9s %7.1f %7.1f %7ld %10.2f %8.2f %8.2f %9.2f %7.1f\n", name, from, to, f.frames,
                    f.stats.median * 1e3, f.stats.p95 * 1e3, f.stats.p99 * 1e3, f.stats.worst * 1e3,
                    f.totalSeconds > 0 ? f.frames / f.totalSeconds : 0.0);
    };
    for (const SectionFigures& row : rows) line(row.section->name, row.section->from, row.section->to, row);
    line("overall", s.from, s.to, all);
    std::printf("overall: %.1f frames per second (%.2fx real time at %g fps steps), %.1f s wall clock\n",
                all.totalSeconds > 0 ? all.frames / all.totalSeconds : 0.0,
                all.totalSeconds > 0 ? all.frames / s.fps / all.totalSeconds : 0.0, s.fps, wallSeconds);
    std::printf("program thread: %.2f ms of CPU a frame (mean)\n", threadCpuMs);
    std::printf("resident memory after each pass (MB):");
    for (const PassMemory& pass : memory) std::printf(" %.1f", pass.residentMb);
    std::printf("\nheap in use after each pass (MB):");
    for (const PassMemory& pass : memory) std::printf(" %.2f", pass.heapMb);
    std::printf("\n");
}

std::string jsonText(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        if (static_cast<unsigned char>(*c) < 0x20) continue;
        out += *c;
    }
    return out + "\"";
}

void printJson(const Settings& s, int repeat, const std::vector<SectionFigures>& rows, const SectionFigures& all,
               double wallSeconds, double threadCpuMs, const std::vector<PassMemory>& memory)
{
    auto figures = [](const SectionFigures& f) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "\"frames\": %ld, \"median_ms\": %.4f, \"p95_ms\": %.4f, \"p99_ms\": %.4f, \"worst_ms\": %.4f, "
                      "\"fps\": %.3f",
                      f.frames, f.stats.median * 1e3, f.stats.p95 * 1e3, f.stats.p99 * 1e3, f.stats.worst * 1e3,
                      f.totalSeconds > 0 ? f.frames / f.totalSeconds : 0.0);
        return std::string(text);
    };
    std::printf("{\n  \"width\": %d, \"height\": %d, \"step_fps\": %g, \"from\": %.4f, \"to\": %.4f, \"repeat\": %d,\n"
                "  \"renderer\": %s,\n  \"sections\": [\n",
                s.width, s.height, s.fps, s.from, s.to, repeat, jsonText(rendererName()).c_str());
    for (size_t i = 0; i < rows.size(); ++i)
        std::printf("    {\"name\": %s, \"from\": %.4f, \"to\": %.4f, %s}%s\n", jsonText(rows[i].section->name).c_str(),
                    rows[i].section->from, rows[i].section->to, figures(rows[i]).c_str(),
                    i + 1 < rows.size() ? "," : "");
    std::printf("  ],\n  \"overall\": {%s, \"real_time_factor\": %.4f, \"wall_seconds\": %.3f, "
                "\"program_thread_cpu_ms\": %.3f},\n",
                figures(all).c_str(), all.totalSeconds > 0 ? all.frames / s.fps / all.totalSeconds : 0.0,
                wallSeconds, threadCpuMs);
    std::printf("  \"resident_mb\": [");
    for (size_t i = 0; i < memory.size(); ++i) std::printf("%s%.1f", i > 0 ? ", " : "", memory[i].residentMb);
    std::printf("],\n  \"heap_mb\": [");
    for (size_t i = 0; i < memory.size(); ++i) std::printf("%s%.2f", i > 0 ? ", " : "", memory[i].heapMb);
    std::printf("]\n}\n");
}

int runBenchmark(const DemoOptions& options)
{
    const Settings s = settingsOf(options);
    const long frames = capturedFrameCount(s.from, s.to, s.fps);
    if (frames <= 0) return fail("the range --from/--to holds no frame at this --fps");
    std::string error;
    OfflineShow show;
    if (!openOfflineShow(show, s.width, s.height, error)) return fail(error);
    renderShowFrame(show, s.from);   // untimed: the first frame also compiles and uploads on the card
    finishShowFrame();

    // Everything the passes write to is made before the first one, so resident
    // memory after each pass shows what the show itself keeps.
    std::vector<double> allTimes;   // frame k of pass p at p * frames + k
    allTimes.reserve(static_cast<size_t>(frames) * static_cast<size_t>(options.repeat));
    std::vector<PassMemory> memory;
    memory.reserve(static_cast<size_t>(options.repeat));
    Progress progress;
    progress.begin(frames * options.repeat, s.fps);
    const int64_t wallStart = performanceCounter();
    const double threadCpuStart = threadCpuSeconds();
    long done = 0;
    for (int pass = 0; pass < options.repeat && !interrupted(); ++pass) {
        for (long k = 0; k < frames && !interrupted(); ++k, ++done) {
            finishShowFrame();
            const int64_t start = performanceCounter();
            renderShowFrame(show, gridTime(s.from, s.fps, k));
            finishShowFrame();
            allTimes.push_back(secondsSince(start));
            progress.show(done + 1);
        }
        if (!interrupted())
            memory.push_back({static_cast<double>(residentMemoryBytes()) / kMegabyte,
                              static_cast<double>(heapInUseBytes()) / kMegabyte});
    }
    if (interrupted()) progress.end();
    const double wallSeconds = secondsSince(wallStart);
    // The program thread issues every GL call and sets up every draw; the
    // driver's rasteriser threads wait for it.
    const double threadCpuMs = allTimes.empty() ? 0.0 : 1e3 * (threadCpuSeconds() - threadCpuStart) / allTimes.size();

    const auto& sections = showSections();
    std::vector<std::vector<double>> times(sections.size());
    for (size_t i = 0; i < allTimes.size(); ++i)
        times[sectionOf(gridTime(s.from, s.fps, static_cast<long>(i % static_cast<size_t>(frames))))].push_back(allTimes[i]);
    std::vector<SectionFigures> rows;
    SectionFigures all{nullptr, static_cast<long>(allTimes.size()), 0.0, {}};
    for (double cost : allTimes) all.totalSeconds += cost;
    all.stats = frameStatistics(allTimes);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (times[i].empty()) continue;
        SectionFigures row{&sections[i], static_cast<long>(times[i].size()), 0.0, {}};
        for (double cost : times[i]) row.totalSeconds += cost;
        row.stats = frameStatistics(times[i]);
        rows.push_back(row);
    }
    if (options.json) printJson(s, options.repeat, rows, all, wallSeconds, threadCpuMs, memory);
    else printText(s, options.repeat, rows, all, wallSeconds, threadCpuMs, memory);
    std::fflush(stdout);
    if (interrupted()) return endInterrupted("the figures above are of the frames rendered before");
    return 0;
}
}

int runOffline(const DemoOptions& options)
{
    watchTerminationSignals();   // SIGINT, SIGTERM, SIGHUP: stop after the current frame, from the start on
    preferOffscreenVideo();
    warnOfAddressSpaceLimit(kStillPeakAddressSpaceMb);
    try {
        if (options.still) return runStill(options);
        if (options.benchmark) return runBenchmark(options);
        return runCapture(options);
    } catch (const std::bad_alloc& failure) {   // the outputs begun are removed on the way out
        return fail(memoryShortageLine(failure, kStillPeakAddressSpaceMb));
    } catch (const std::system_error& failure) {   // a thread the system would not start
        return fail(resourceShortageLine(failure, kStillPeakAddressSpaceMb));
    }
}
