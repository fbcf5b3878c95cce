// The arithmetic of the offline modes (still, capture, benchmark), apart from GL
// so that it can be checked directly.
//  - Frames sit on a fixed grid: frame k of a run from `from` at `fps` shows
//    show time from + k / fps (computed from k, never accumulated, so a long
//    capture does not drift).
//  - warmUpStart: where stepping starts so that the glow trails (feedback kept
//    at 0.9 and 0.8 per frame) have settled by `target`: kWarmUpFrames grid
//    frames earlier, never before show time 0 (from there on it is exactly the
//    playing show). The warm-up is counted in frames, not seconds, because the
//    trails fade per frame.
//  - capturedFrameCount: the frames shown in [from, to): round((to - from) * fps).
//  - parseSize: "WxH", each 16..4096 and even (the H.264 encoder needs even
//    sizes); false on anything else.
//  - pictureArea: the largest 4:3 rectangle centred in a W x H frame, where the
//    show's 800 x 600 composition is drawn (the rest stays black).
//  - showSections / sectionOf: the named sections of the show's timeline,
//    contiguous, the last one ending at the end of the show.
//  - frameStatistics: median, 95th percentile (nearest rank) and worst of a
//    list of frame times; all zero for an empty list.
//  - progressLine: "[#####.....]  120/1200 frames  0.45x real time  1:02 left".
#pragma once
#include <string>
#include <vector>

constexpr int kWarmUpFrames = 90;   // 0.9^90 < 1e-4: the trails keep nothing visible of the start
constexpr double kDefaultFps = 60.0;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

double gridTime(double from, double fps, long frame);
double warmUpStart(double target, double fps);
// Grid frames from `start` (inclusive) up to `target` (exclusive): the warm-up.
long warmUpFrameCount(double start, double target, double fps);
long capturedFrameCount(double from, double to, double fps);

bool parseSize(const std::string& text, int& width, int& height);

struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureArea pictureArea(int width, int height);

struct ShowSection {
    const char* name;
    double from, to;
};
const std::vector<ShowSection>& showSections();
int sectionOf(double showTime);   // index into showSections(); the last for times past the end

struct FrameStatistics {
    double median = 0.0, p95 = 0.0, p99 = 0.0, worst = 0.0;   // seconds
};
// Sorts `times` in place.
FrameStatistics frameStatistics(std::vector<double>& times);

std::string progressLine(long done, long total, double speed, double secondsLeft);
