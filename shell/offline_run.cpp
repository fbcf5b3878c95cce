#include "shell/offline_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "assets/data_location.h"
#include "platform/platform.h"
#include "platform/memory_shortage.h"
#include "platform/output_file.h"
#include "platform/part_processes.h"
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
    // A width above 0 marks the size as given, so the height is taken without a test of its own.
    if (o.width > 0) {
        s.width = o.width;
        s.height = o.height;
    }
    if (o.fps > 0.0) s.fps = o.fps;
    // 0 is a valid show time, so only a negative value leaves the default; fps must be above 0
    // because frame times divide by it.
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
    // sigabbrev_np gives the name without its SIG prefix, and null for a number it does not know.
    const char* name = sigabbrev_np(signal);
    std::fprintf(stderr, "%s: interrupted (SIG%s): %s\n", programName().c_str(), name ? name : "?", written.c_str());
    // SIGINT is number 2, so it ends with 130.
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
    // Far enough in the past that the first call of show() passes the interval test.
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

    int reportFd = -1;             // a part of a capture: one byte a frame to the process that runs the parts

    void show(long done)
    {
        if (reportFd >= 0) {
            const char kind = done > warmUpFrames ? 'f' : 'w';
            (void)!write(reportFd, &kind, 1);
            return;
        }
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
        if (terminal && reportFd < 0) std::fputc('\n', stderr);
    }
};

// The grid frames before `target` that let the trails settle (none when the
// target is frame 0).
long warmUpLength(double target, double fps) { return gridFrameAt(target, fps) - warmUpFirstFrame(target, fps); }

// Renders the warm-up frames of `target`; they count in the progress (a
// supersampled warm-up takes a while).
void warmUp(OfflineShow& show, double target, double fps, Progress& progress)
{
    const long first = warmUpFirstFrame(target, fps);
    const long frames = warmUpLength(target, fps);
    for (long k = 0; k < frames && !interrupted(); ++k) {
        renderShowFrame(show, frameTime(first + k, fps));
        progress.show(k + 1);
    }
}

// The warm-up of grid frame `frame`.
long warmUpLengthOf(long frame) { return std::min<long>(frame, kWarmUpFrames); }

// A still on the grid is that grid frame, the same bytes as in a capture.
double stillFrameTime(double target, double fps) { return onGrid(target, fps) ? frameTime(gridFrameAt(target, fps), fps) : target; }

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
    renderShowFrame(show, stillFrameTime(options.stillTime, s.fps));
    progress.show(progress.total);
    if (!writePng(options.stillPath.c_str(), s.width, s.height, readShowFrame(show), error))
        return interrupted() ? endInterrupted("nothing written") : fail(error);   // a FIFO no one came to read
    if (interrupted()) return endInterrupted("'" + options.stillPath + "' written");   // it came during the last frame
    return 0;
}

bool prepareFramesDir(const std::string& dir, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    // The folder's presence decides, not the error code, which only adds the reason to the
    // message.
    if (!std::filesystem::is_directory(dir)) {
        error = "cannot make the folder '" + dir + "'" + (code ? ": " + code.message() : "");
        return false;
    }
    return true;
}

std::string framePath(const std::string& dir, long frame)
{
    char name[32];
    // Frame 7 becomes frame-000007.png; the padding makes name order match frame order up to
    // 999999.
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

// --- capture ---
//
// A video is made of segments (shell/offline_plan.h), each encoded on its own
// into the parts folder beside the video (".NAME.parts"), then joined into
// the video with the sound track. Parts of the range (--part, --jobs) render
// whole segments each, so one process and several give the same bytes. The
// parts folder holds a note of the capture's settings: a folder left by a
// failed run of the same capture is taken up again (its whole segments are
// not rendered again); one of another capture is emptied first.

constexpr const char* kPartProgressVariable = "TOLMIRE_PART_PROGRESS_FD";   // set for the parts of --jobs
constexpr const char* kPartsFolderVariable = "TOLMIRE_PARTS_FOLDER";
constexpr int kPollMilliseconds = 250;

struct CapturePlan {
    Settings s;
    long first = 0;        // the range's first grid frame
    long frames = 0;
    long perSegment = 0;
    long segments = 0;
    std::string work;      // the parts folder; "" without a video
};

std::string g17(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string segmentPath(const CapturePlan& plan, long segment)
{
    char name[40];
    std::snprintf(name, sizeof name, "/segment-%06ld.mp4", segment);
    return plan.work + name;
}

// A segment cut short by a signal: its frame count is in its name.
std::string shortSegmentPath(const CapturePlan& plan, long segment, long frames)
{
    char name[64];
    std::snprintf(name, sizeof name, "/segment-%06ld-short-%06ld.mp4", segment, frames);
    return plan.work + name;
}

long segmentLength(const CapturePlan& plan, long segment)
{
    return std::min(plan.perSegment, plan.frames - segment * plan.perSegment);
}

bool exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

std::string partsFolderFor(const std::string& capturePath)
{
    if (const char* given = std::getenv(kPartsFolderVariable)) return given;
    const std::string target = outputTarget(capturePath);
    if (isDirectOutput(capturePath)) {   // nothing can be made beside a device
        const char* temporary = std::getenv("TMPDIR");
        return std::string(temporary && *temporary ? temporary : "/tmp") + "/.tolmire-parts-" + std::to_string(getpid());
    }
    // absolute: ffmpeg's list of segments names them relative to the list's own folder
    std::error_code code;
    const std::filesystem::path whole = std::filesystem::absolute(target, code);
    return (whole.parent_path() / ("." + whole.filename().string() + ".parts")).string();
}

std::string settingsNote(const CapturePlan& plan, int supersample)
{
    return "capture segments " + std::to_string(plan.s.width) + "x" + std::to_string(plan.s.height) + " fps " +
           g17(plan.s.fps) + " supersample " + std::to_string(supersample) + " first " + std::to_string(plan.first) +
           " frames " + std::to_string(plan.frames) + " segment " + std::to_string(plan.perSegment) + " threads " +
           std::to_string(kEncoderThreads) + "\n";
}

// Makes the parts folder, or takes up the one a failed run of the same capture left.
bool prepareWork(const CapturePlan& plan, int supersample, std::string& error)
{
    const std::string note = plan.work + "/settings", wanted = settingsNote(plan, supersample);
    std::string found;
    if (std::FILE* in = std::fopen(note.c_str(), "r")) {
        char text[512] = {};
        found = std::fgets(text, sizeof text, in) ? text : "";
        std::fclose(in);
    }
    std::error_code code;
    if (found != wanted) std::filesystem::remove_all(plan.work, code);
    std::filesystem::create_directories(plan.work, code);
    if (!std::filesystem::is_directory(plan.work)) {
        error = "cannot make the folder '" + plan.work + "'" + (code ? ": " + code.message() : "");
        return false;
    }
    if (found == wanted) return true;
    std::FILE* out = std::fopen(note.c_str(), "w");
    if (!out || std::fputs(wanted.c_str(), out) < 0 || std::fclose(out) != 0) {
        error = "cannot write '" + note + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

void removeWork(const CapturePlan& plan)
{
    if (plan.work.empty()) return;
    std::error_code code;
    std::filesystem::remove_all(plan.work, code);
}

// The segments that make the video from the range's start on: whole ones,
// then the one a signal cut short; their frame count in `frames`.
std::vector<std::string> finishedSegments(const CapturePlan& plan, long& frames)
{
    std::vector<std::string> found;
    frames = 0;
    for (long segment = 0; segment < plan.segments; ++segment) {
        if (exists(segmentPath(plan, segment))) {
            found.push_back(segmentPath(plan, segment));
            frames += segmentLength(plan, segment);
            continue;
        }
        for (long length = segmentLength(plan, segment) - 1; length > 0; --length)
            if (exists(shortSegmentPath(plan, segment, length))) {
                found.push_back(shortSegmentPath(plan, segment, length));
                frames += length;
                break;
            }
        break;
    }
    return found;
}

// Joins the finished segments into the video with its sound; false with a
// reason. `frames`: how many it holds.
bool joinSegments(const DemoOptions& options, const CapturePlan& plan, bool withSound, long& frames,
                  std::string& error)
{
    const std::vector<std::string> segments = finishedSegments(plan, frames);
    if (frames == 0) return true;
    const std::string audio = withSound ? dataPath(kOfflineMusicFile) : "";
    return joinVideos(segments, plan.work + "/list.txt", options.capturePath, audio, frameTime(plan.first, plan.s.fps),
                      static_cast<double>(frames) / plan.s.fps, error);
}

// A segment's encoder: open while its frames go in, then finishing the file
// while the next segment's frames are drawn.
struct SegmentEncoders {
    std::unique_ptr<VideoWriter> current = std::make_unique<VideoWriter>();
    std::unique_ptr<VideoWriter> finishing = std::make_unique<VideoWriter>();
    long currentSegment = -1;

    bool finishPrevious(std::string& error)
    {
        const bool ok = finishing->pid < 0 || closeVideo(*finishing, error);
        finishing = std::make_unique<VideoWriter>();   // a failed one removes its file
        return ok;
    }

    bool begin(const CapturePlan& plan, long segment, std::string& error)
    {
        if (!finishPrevious(error)) return false;
        if (current->pid >= 0) {
            endVideoStream(*current);
            std::swap(current, finishing);
        }
        currentSegment = segment;
        return openVideo(*current, segmentPath(plan, segment), plan.s.width, plan.s.height, plan.s.fps, "", 0.0, 0.0,
                         error);
    }

    // The last segment: whole, or cut short after `frames` of its frames.
    bool end(const CapturePlan& plan, long frames, std::string& error)
    {
        if (!finishPrevious(error)) return false;
        if (current->pid < 0) return true;
        if (frames < segmentLength(plan, currentSegment)) {
            if (frames == 0) {
                discardVideo(*current);
                return true;
            }
            current->file.path = current->file.target = shortSegmentPath(plan, currentSegment, frames);
        }
        return closeVideo(*current, error);
    }
};

// Renders frames [from, to) of the range (offsets) after their warm-up, into
// the segments (when there is a video) and the frame files; `done` counts
// the frames written. False with a reason.
bool renderFrames(const DemoOptions& options, const CapturePlan& plan, OfflineShow& show, long from, long to,
                  Progress& progress, long& done, std::string& error)
{
    const long warmUpCount = warmUpLengthOf(plan.first + from);
    progress.warmUpFrames = warmUpCount;
    progress.begin(warmUpCount + (to - from), plan.s.fps);
    warmUp(show, frameTime(plan.first + from, plan.s.fps), plan.s.fps, progress);
    SegmentEncoders encoders;
    PngQueue pictures;
    const bool video = !plan.work.empty(), files = !options.framesDir.empty();
    if (files) startPngQueue(pictures, plan.s.width, plan.s.height);
    bool ok = true;
    long inSegment = 0;
    done = 0;
    for (long k = from; k < to && ok && !interrupted(); ++k) {
        if (video && (k == from || k % plan.perSegment == 0)) {
            ok = encoders.begin(plan, k / plan.perSegment, error);
            inSegment = 0;
            if (!ok) break;
        }
        renderShowFrame(show, frameTime(plan.first + k, plan.s.fps));
        const uint8_t* picture = readShowFrame(show);
        if (video && !writeVideoFrame(*encoders.current, picture)) {
            ok = false;
            error = "the video encoder (ffmpeg) stopped taking frames (see its message above)";
        }
        // the file of this frame is written while the next one is drawn
        if (ok && files) ok = queuePng(pictures, framePath(options.framesDir, k), picture, error);
        if (!ok) break;
        ++done;
        ++inSegment;
        progress.show(warmUpCount + done);
    }
    if (files && !finishPngQueue(pictures, error) && ok) {
        ok = false;   // the last frame's file failed
        done = pictures.written;
    }
    if (from + done < to) progress.end();
    if (!ok) return false;   // the encoders' files are removed as they go out of scope
    return !video || encoders.end(plan, inSegment, error);
}

// A segment a run before finished: its video segment and its frame files.
bool segmentDone(const DemoOptions& options, const CapturePlan& plan, long segment)
{
    if (!exists(segmentPath(plan, segment))) return false;
    if (options.framesDir.empty()) return true;
    for (long k = segment * plan.perSegment; k < segment * plan.perSegment + segmentLength(plan, segment); ++k)
        if (!exists(framePath(options.framesDir, k))) return false;
    return true;
}

// The first offset of the part whose segment is not yet finished (a run
// taken up again); the part's start without a video.
long firstMissing(const DemoOptions& options, const CapturePlan& plan, const PartRange& part)
{
    if (plan.work.empty()) return part.firstFrame;
    long segment = part.firstSegment;
    while (segment < part.firstSegment + part.segments && segmentDone(options, plan, segment)) ++segment;
    return std::min(part.firstFrame + part.frames, segment * plan.perSegment);
}

std::string partName(const CapturePlan& plan, const PartRange& part, int number, int parts)
{
    char text[160];
    std::snprintf(text, sizeof text, "part %d of %d (frames %ld to %ld, show time %.3f to %.3f s)", number, parts,
                  part.firstFrame, part.firstFrame + part.frames - 1, frameTime(plan.first + part.firstFrame, plan.s.fps),
                  frameTime(plan.first + part.firstFrame + part.frames, plan.s.fps));
    return text;
}

void sayTakenUp(const CapturePlan& plan, long frames)
{
    std::fprintf(stderr, "%s: %ld of these frames were finished by a run before (kept in '%s'); %s\n",
                 programName().c_str(), frames, plan.work.c_str(),
                 frames < plan.frames ? "rendering the rest" : "joining them");
}

// Renders one part in this process (the whole range when parts is 1).
int renderPartHere(const DemoOptions& options, const CapturePlan& plan, int number, int parts, bool join)
{
    const PartRange part = partRange(plan.frames, plan.perSegment, number - 1, parts);
    const long from = firstMissing(options, plan, part), to = part.firstFrame + part.frames;
    std::string error;
    long done = 0;
    Progress progress;
    if (const char* fd = std::getenv(kPartProgressVariable)) {
        progress.reportFd = std::atoi(fd);
        fcntl(progress.reportFd, F_SETFD, FD_CLOEXEC);   // not for the encoders
    }
    const bool quiet = progress.reportFd >= 0;   // the process that runs the parts speaks for them
    if (from > part.firstFrame && !quiet) sayTakenUp(plan, from - part.firstFrame);
    OfflineShow show;
    if (from < to) {
        if (!openOfflineShow(show, plan.s.width, plan.s.height, error, options.supersample)) return fail(error);
        if (!renderFrames(options, plan, show, from, to, progress, done, error)) {
            if (join) removeWork(plan);
            return fail(error);
        }
    }
    if (interrupted() && quiet) return kExitSignalBase + terminationSignal();
    if (!join) {
        if (quiet) return 0;
        if (interrupted()) return endInterrupted("part cut short; its whole segments are kept");
        std::fprintf(stderr, "%s: %s done; the same command without --part joins the parts\n", programName().c_str(),
                     partName(plan, part, number, parts).c_str());
        return 0;
    }
    long joined = from + done;
    const bool withSound = exists(dataPath(kOfflineMusicFile));
    if (!plan.work.empty() && !joinSegments(options, plan, withSound, joined, error)) {
        removeWork(plan);
        return fail(error);
    }
    removeWork(plan);
    if (interrupted()) return endInterrupted(captureWritten(options, joined, plan.frames));
    return 0;
}

std::vector<std::string> partArguments(const DemoOptions& options, const CapturePlan& plan, int number, int parts)
{
    std::vector<std::string> args = {programName()};
    if (!options.capturePath.empty()) args.insert(args.end(), {"--capture", options.capturePath});
    if (!options.framesDir.empty()) args.insert(args.end(), {"--frames", options.framesDir});
    args.insert(args.end(), {"--size", std::to_string(plan.s.width) + "x" + std::to_string(plan.s.height), "--fps",
                             g17(plan.s.fps), "--from", g17(plan.s.from), "--to", g17(plan.s.to), "--supersample",
                             std::to_string(options.supersample), "--part",
                             std::to_string(number) + "/" + std::to_string(parts)});
    return args;
}

struct RunningPart {
    int pid = -1;
    int code = 0;
    bool ended = false;
};

// After a signal: the frame files past the first missing one (or past the
// video's frames) are removed, so that what is left is the range's start,
// as one process leaves it.
long trimFrameFiles(const DemoOptions& options, const CapturePlan& plan, long videoFrames)
{
    long kept = 0;
    while (kept < plan.frames && exists(framePath(options.framesDir, kept))) ++kept;
    if (!plan.work.empty()) kept = std::min(kept, videoFrames);
    for (long k = kept; k < plan.frames; ++k) unlink(framePath(options.framesDir, k).c_str());
    return kept;
}

// --jobs: the parts in processes side by side, one progress line for them,
// then the join.
int runParts(const DemoOptions& options, const CapturePlan& plan, int parts)
{
    const std::vector<int> processors = usableProcessors();
    int reports[2];
    if (pipe2(reports, O_CLOEXEC) != 0) return fail(std::string("cannot start the parts: ") + std::strerror(errno));
    fcntl(reports[0], F_SETFL, O_NONBLOCK);
    const int childEnd = dup(reports[1]);   // without close-on-exec: the parts inherit it
    close(reports[1]);
    std::vector<RunningPart> running(static_cast<size_t>(parts));
    const std::vector<std::string> environment = {std::string(kPartProgressVariable) + "=" + std::to_string(childEnd),
                                                  std::string(kPartsFolderVariable) + "=" + plan.work};
    long totalDrawn = 0, finishedBefore = 0;
    std::string error;
    for (int k = 0; k < parts; ++k) {
        const PartRange part = partRange(plan.frames, plan.perSegment, k, parts);
        const long from = firstMissing(options, plan, part), to = part.firstFrame + part.frames;
        finishedBefore += from - part.firstFrame;
        if (from >= to) {
            running[k].ended = true;   // whole from a run before
            continue;
        }
        totalDrawn += warmUpLengthOf(plan.first + from) + (to - from);
        const size_t begin = processors.size() * k / parts, end = processors.size() * (k + 1) / parts;
        std::vector<int> share(processors.begin() + static_cast<long>(begin),
                               processors.begin() + static_cast<long>(std::max(end, begin + 1)));
        running[k].pid = startPartProcess(partArguments(options, plan, k + 1, parts), share, environment, error);
        if (running[k].pid < 0) {
            running[k].ended = true;
            running[k].code = kExitFailed;
            std::fprintf(stderr, "%s: %s\n", programName().c_str(), error.c_str());
        }
    }
    close(childEnd);
    if (finishedBefore > 0) sayTakenUp(plan, finishedBefore);

    Progress progress;
    progress.begin(totalDrawn, plan.s.fps);
    long drawn = 0, written = finishedBefore;   // segments a run before finished count as written
    bool forwarded = false;
    double lastShown = -1e9;
    for (;;) {
        bool all = true;
        for (RunningPart& part : running) {
            if (!part.ended) part.ended = partStatus(part.pid, part.code);
            all = all && part.ended;
        }
        if (interrupted() && !forwarded) {
            forwarded = true;
            for (const RunningPart& part : running)
                if (!part.ended) stopPart(part.pid, terminationSignal());
        }
        char bytes[4096];
        ssize_t got = 0;
        while ((got = read(reports[0], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < got; ++i) {
                ++drawn;
                written += bytes[i] == 'f';
            }
        const double elapsed = secondsSince(progress.start);
        if (all || elapsed - lastShown >= (progress.terminal ? kProgressInterval : kProgressLogInterval)) {
            lastShown = elapsed;
            const double speed = elapsed > 0.0 ? written / plan.s.fps / elapsed : 0.0;
            const double left = drawn > 0 ? elapsed / drawn * std::max(0L, totalDrawn - drawn) : 0.0;
            std::fprintf(stderr, progress.terminal ? "\r%s" : "%s\n",
                         (progressLine(written, plan.frames, speed, left) + "  " + std::to_string(parts) + " parts").c_str());
        }
        if (all) break;
        pollfd waits[2] = {{reports[0], POLLIN, 0}, {terminationWakeFd(), POLLIN, 0}};
        poll(waits, forwarded || waits[1].fd < 0 ? 1 : 2, kPollMilliseconds);
    }
    if (progress.terminal) std::fputc('\n', stderr);
    close(reports[0]);

    bool failed = false;
    for (int k = 0; k < parts; ++k) {
        const int code = running[k].code;
        if (code == 0 || (interrupted() && code > kExitSignalBase)) continue;
        failed = true;
        std::fprintf(stderr, "%s: %s failed (exit code %d)\n", programName().c_str(),
                     partName(plan, partRange(plan.frames, plan.perSegment, k, parts), k + 1, parts).c_str(), code);
    }
    const bool withSound = exists(dataPath(kOfflineMusicFile));
    if (interrupted()) {
        long joined = 0;
        if (!plan.work.empty() && !joinSegments(options, plan, withSound, joined, error)) {
            removeWork(plan);
            return fail(error);
        }
        if (!options.framesDir.empty()) joined = trimFrameFiles(options, plan, joined);
        removeWork(plan);
        return endInterrupted(captureWritten(options, joined, plan.frames));
    }
    if (failed) {
        if (!plan.work.empty())
            std::fprintf(stderr,
                         "%s: the finished segments are kept in '%s'; render a failed part alone with --part K/%d, or "
                         "run the same command again: either renders only what is missing, and the command without "
                         "--part then joins the video\n",
                         programName().c_str(), plan.work.c_str(), parts);
        return kExitFailed;
    }
    long joined = 0;
    if (!plan.work.empty() && !joinSegments(options, plan, withSound, joined, error)) {
        removeWork(plan);
        return fail(error);
    }
    removeWork(plan);
    return 0;
}

int runCapture(const DemoOptions& options)
{
    CapturePlan plan;
    plan.s = settingsOf(options);
    plan.frames = capturedFrameCount(plan.s.from, plan.s.to, plan.s.fps);
    plan.first = gridFrameAt(plan.s.from, plan.s.fps);   // a --from off the grid starts at the next grid frame
    plan.perSegment = segmentFrames(plan.s.fps);
    plan.segments = segmentCount(plan.frames, plan.perSegment);
    std::string error;
    if (plan.frames <= 0) return fail("the range --from/--to holds no frame at this --fps");
    if (!options.framesDir.empty() && !prepareFramesDir(options.framesDir, error)) return fail(error);
    if (!options.capturePath.empty()) {
        if (!checkOutputPath(options.capturePath, error)) return fail(error);
        plan.work = partsFolderFor(options.capturePath);
        if (!prepareWork(plan, options.supersample, error)) return fail(error);
    }
    if (options.parts > 0) {
        const int parts = usableParts(options.parts, plan.frames, plan.perSegment);
        if (options.part > parts) {
            std::fprintf(stderr, "%s: the range has %d segments; part %d of %d is empty\n", programName().c_str(), parts,
                         options.part, options.parts);
            return 0;
        }
        return renderPartHere(options, plan, options.part, parts, false);
    }
    const int jobs = options.jobs > 0 ? options.jobs
                                      : defaultJobs(static_cast<int>(usableProcessors().size()), freeMemoryMb(),
                                                    processMemoryMb(plan.s.width, plan.s.height, options.supersample));
    const int parts = usableParts(jobs, plan.frames, plan.perSegment);
    if (parts == 1) return renderPartHere(options, plan, 1, 1, true);
    return runParts(options, plan, parts);
}

// --- benchmark ---

// Memory of the process after a pass of the benchmark.
struct PassMemory {
    double residentMb;
    double heapMb;
};

struct SectionFigures {
    // Points into the static table of showSections(); null for the overall figures, whose range
    // comes from the settings.
    const ShowSection* section;
    long frames;
    // Sum of the frame times, without the time between frames that the wall clock includes.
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

// Wraps the text in quotes, with a backslash put before each quote and backslash in it. Control
// characters are dropped because JSON allows none unescaped in a string.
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
    const long first = gridFrameAt(s.from, s.fps);
    renderShowFrame(show, frameTime(first, s.fps));   // untimed: the first frame also compiles and uploads on the card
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
            renderShowFrame(show, frameTime(first + k, s.fps));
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
        times[sectionOf(frameTime(first + static_cast<long>(i % static_cast<size_t>(frames)), s.fps))].push_back(allTimes[i]);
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
    // SIGINT, SIGTERM, SIGHUP: stop after the current frame, from the start on; the encoder may
    // take its time to finish the video, so only a second signal cuts the end short.
    watchTerminationSignals(0);
    std::signal(SIGPIPE, SIG_IGN);   // an output FIFO whose reader left: a failed write, one line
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
