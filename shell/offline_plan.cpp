/*
 * Computes which frames an offline run draws, how they are shared out and how the results are
 * reported. Times become whole grid frames through gridFrameAt, and frameTime turns them back, so
 * the warm-up helpers agree on the same frames. segmentFrames and segmentCount cut a range into
 * segments, which usableParts and partRange then divide among processes. The functions keep no
 * changing state.
 */
#include "shell/offline_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "timing/frame_driver.h"

namespace {
constexpr int kMinimumSide = 16;
constexpr int kMaximumSide = 4096;
constexpr int kProgressBarWidth = 30;

constexpr double kGridTolerance = 1e-6;   // of a frame
}

double frameTime(long frame, double fps) { return static_cast<double>(frame) / fps; }

long gridFrameAt(double time, double fps)
{
    const double frames = time * fps;
    const double nearest = std::round(frames);
    // Without the tolerance, ceil would push a time a hair past its frame to the next one: at 60
    // fps, 30.0000000006 gives 30, while 30.6 gives 31.
    if (std::abs(frames - nearest) <= kGridTolerance) return static_cast<long>(nearest);
    return static_cast<long>(std::ceil(frames));
}

bool onGrid(double time, double fps)
{
    const double frames = time * fps;
    return std::abs(frames - std::round(frames)) <= kGridTolerance;
}

long warmUpFirstFrame(double target, double fps)
{
    // At 60 fps a target of 10 s starts at frame 510; one of 1 s would give -30 and starts at 0.
    return std::max(0L, gridFrameAt(target, fps) - kWarmUpFrames);
}

double gridTime(double from, double fps, long frame) { return frameTime(gridFrameAt(from, fps) + frame, fps); }

double warmUpStart(double target, double fps) { return frameTime(warmUpFirstFrame(target, fps), fps); }

long warmUpFrameCount(double start, double target, double fps)
{
    return std::max(0L, gridFrameAt(target, fps) - gridFrameAt(start, fps));
}

long capturedFrameCount(double from, double to, double fps)
{
    return std::max(0L, static_cast<long>(std::lround((to - from) * fps)));
}

bool parseSize(const std::string& text, int& width, int& height)
{
    int w = 0, h = 0, used = 0;
    // %n does not count towards the result of 2; comparing it with the length rejects trailing
    // text such as "800x600a".
    if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2 || used != static_cast<int>(text.size())) return false;
    auto fits = [](int side) { return side >= kMinimumSide && side <= kMaximumSide && side % 2 == 0; };
    if (!fits(w) || !fits(h)) return false;
    // Written only once both sides pass, so a failed call leaves the caller's values alone.
    width = w;
    height = h;
    return true;
}

PictureArea pictureArea(int width, int height)
{
    PictureArea area;
    area.width = width;
    area.height = height;
    // Cross-multiplying compares the shapes without fractions: 1920 x 1080 is wider than 4:3, so
    // the width becomes 1440 and x 240.
    if (width * kDefaultHeight > height * kDefaultWidth) area.width = height * kDefaultWidth / kDefaultHeight;
    else area.height = width * kDefaultHeight / kDefaultWidth;
    area.x = (width - area.width) / 2;
    area.y = (height - area.height) / 2;
    return area;
}

const std::vector<ShowSection>& showSections()
{
    static const std::vector<ShowSection> sections = {
        {"intro", 0.0, 18.0},     {"build", 18.0, 42.0},    {"groove", 42.0, 58.0},
        {"drums", 58.0, 74.0},    {"main", 74.0, 110.0},    {"dust", 110.0, 133.0},
        {"birds", 133.0, 150.0},  {"credits", 150.0, 172.7}, {"climax", 172.7, 182.7},
        {"ending", 182.7, kShowEnd},
    };
    return sections;
}

int sectionOf(double showTime)
{
    const auto& sections = showSections();
    // Only the ends are compared, so the sections must stay in ascending order; a boundary belongs
    // to the later one (18.0 is "build"), and negative times fall in the first.
    for (size_t i = 0; i < sections.size(); ++i)
        if (showTime < sections[i].to) return static_cast<int>(i);
    return static_cast<int>(sections.size()) - 1;
}

FrameStatistics frameStatistics(std::vector<double>& times)
{
    FrameStatistics figures;
    if (times.empty()) return figures;
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    figures.median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    // The nearest-rank percentile: the smallest time that at least that share of the frames do not exceed.
    const auto percentile = [&](double share) {
        // With 50 times, 0.95 gives rank 48 and 0.99 rank 50, the worst.
        const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(n)));
        return times[std::clamp<size_t>(rank, 1, n) - 1];
    };
    figures.p95 = percentile(0.95);
    figures.p99 = percentile(0.99);
    figures.worst = times.back();
    return figures;
}

// The minimum of 1 keeps segmentCount from dividing by zero at very low rates.
long segmentFrames(double fps) { return std::max(1L, std::lround(kSegmentSeconds * fps)); }

// Rounds up: 250 frames in segments of 120 make 3, the last holding 10.
long segmentCount(long frames, long framesPerSegment) { return (frames + framesPerSegment - 1) / framesPerSegment; }

PartRange partRange(long frames, long framesPerSegment, int part, int parts)
{
    const long segments = segmentCount(frames, framesPerSegment);
    PartRange range;
    // A part ends where this formula starts the next, so parts neither overlap nor leave gaps. For
    // 1000 frames in segments of 120, two parts get 4 and 5 of the 9 segments; the second has
    // frames 480 to 999, cut at the range's end.
    range.firstSegment = segments * part / parts;
    range.segments = segments * (part + 1) / parts - range.firstSegment;
    range.firstFrame = std::min(frames, range.firstSegment * framesPerSegment);
    range.frames = std::min(frames, (range.firstSegment + range.segments) * framesPerSegment) - range.firstFrame;
    return range;
}

int usableParts(int parts, long frames, long framesPerSegment)
{
    // The inner max keeps clamp's upper bound from falling below its lower one.
    return static_cast<int>(std::clamp<long>(segmentCount(frames, framesPerSegment), 1, std::max(1, parts)));
}

int defaultJobs(int processors, double freeMemoryMb, double perProcessMb)
{
    const int byProcessors = processors / 2;
    // An unknown need (0 or less) lifts the memory limit. With 8 processors, 6000 MB free and 2750
    // MB each, memory allows 2 of the 4 jobs.
    const int byMemory = perProcessMb > 0.0 ? static_cast<int>(freeMemoryMb / perProcessMb) : byProcessors;
    return std::max(1, std::min(byProcessors, byMemory));
}

double processMemoryMb(int width, int height, int supersample)
{
    constexpr double kBaseMb = 350.0;            // the show and its textures, at any size
    constexpr double kUhdPixels = 3840.0 * 2160.0;
    // ffmpeg's H.264 encoders at 3840 x 2160: one taking frames and the last
    // segment's finishing beside it (a process at 3840x2160 --supersample 2
    // peaked at 3.26 GB with them)
    constexpr double kEncoderUhdMb = 2400.0;
    constexpr double kSupersampleSideMb = 16.0;  // one RGBA 1024 x 1024 buffer per unit of supersampling squared
    // 800 x 600 without supersampling (1) comes to about 350 + 139 + 128 = 617 MB.
    return kBaseMb + kEncoderUhdMb * (static_cast<double>(width) * height / kUhdPixels) +
           8.0 * kSupersampleSideMb * supersample * supersample;
}

std::string progressLine(long done, long total, double speed, double secondsLeft)
{
    // An empty total shows a full bar instead of dividing by zero; 120 of 1200 fills 3 of 30.
    const long filled = total > 0 ? done * kProgressBarWidth / total : kProgressBarWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kProgressBarWidth, '.');
    // Rounded before the split into minutes, so the seconds never show 60: 119.7 becomes 2:00.
    const long left = std::lround(std::max(0.0, secondsLeft));
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %ld/%ld frames  %.2fx real time  %ld:%02ld left", bar.c_str(), done, total,
                  speed, left / 60, left % 60);
    return text;
}
