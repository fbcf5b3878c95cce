// The arithmetic of the offline modes (still, capture, benchmark), apart from GL
// so that it can be checked directly.
//  - One frame grid for every offline frame: frame n (a whole number, counted
//    from show time 0) shows frameTime(n, fps) = n / fps, one division, never
//    a sum. So a frame is the same double, and the same bytes, whatever range
//    it was rendered in: a run from frame 10651 and a run from 10560 that
//    reaches it agree to the last bit (`from + k / fps` did not).
//  - gridFrameAt: the first grid frame at or after `time`; a time within a
//    millionth of a frame of the grid counts as on it (decimal text such as
//    "177.51666666666668" lands on its frame).
//  - onGrid: `time` is within that tolerance of a grid frame.
//  - warmUpFirstFrame: where stepping starts so that the glow trails (feedback
//    kept at 0.9 and 0.8 per frame) have settled by `target`: kWarmUpFrames
//    grid frames before the first grid frame at or after it, never before
//    frame 0 (from there on it is exactly the playing show). The warm-up is
//    the grid frames from there up to the target (not the target itself),
//    counted in frames, not seconds, because the trails fade per frame.
//  - gridTime / warmUpStart / warmUpFrameCount: the same grid for callers
//    that hold times: gridTime(from, fps, k) is grid frame
//    gridFrameAt(from) + k; warmUpStart the time of warmUpFirstFrame;
//    warmUpFrameCount the grid frames in [start, target).
//  - capturedFrameCount: the frames shown in [from, to): round((to - from) * fps).
//  - parseSize: "WxH", each 16..4096 and even (the H.264 encoder needs even
//    sizes); false on anything else.
//  - pictureArea: the largest 4:3 rectangle centred in a W x H frame, where the
//    show's 800 x 600 composition is drawn (the rest stays black).
//  - showSections / sectionOf: the named sections of the show's timeline,
//    contiguous, the last one ending at the end of the show.
//  - frameStatistics: median, 95th percentile (nearest rank) and worst of a
//    list of frame times; all zero for an empty list.
//  - Captures are cut into segments of segmentFrames (2 seconds of frames,
//    at least 1) counted from the range's first frame; each segment is encoded
//    on its own, starting on a key frame, so the video is the same bytes
//    whether one process encodes the segments one after the other or several
//    encode them side by side. segmentCount: the segments of `frames` frames
//    (the last may be shorter).
//  - partRange: part `part` (0-based) of `parts` is a contiguous run of whole
//    segments, the counts as even as whole segments allow; its frames are
//    given as offsets into the range. usableParts: at most one part a segment.
//  - defaultJobs: half the processors (each part gets two: one for the
//    program thread and one or more for the rasteriser and the encoder), no
//    more than the free memory holds at `perProcessMb` each, at least 1.
//  - processMemoryMb: what one capture process needs at a size, with its
//    encoders (about 2.75 GB at 3840 x 2160, 3.3 GB supersampled twice).
//  - progressLine: "[#####.....]  120/1200 frames  0.45x real time  1:02 left".
#pragma once
#include <string>
#include <vector>

constexpr int kWarmUpFrames = 90;   // 0.9^90 < 1e-4: the trails keep nothing visible of the start
constexpr double kDefaultFps = 60.0;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

double frameTime(long frame, double fps);
long gridFrameAt(double time, double fps);
bool onGrid(double time, double fps);
long warmUpFirstFrame(double target, double fps);

double gridTime(double from, double fps, long frame);
double warmUpStart(double target, double fps);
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

constexpr double kSegmentSeconds = 2.0;
long segmentFrames(double fps);
long segmentCount(long frames, long framesPerSegment);

struct PartRange {
    long firstSegment = 0, segments = 0;
    long firstFrame = 0, frames = 0;   // offsets into the range
};
PartRange partRange(long frames, long framesPerSegment, int part, int parts);
int usableParts(int parts, long frames, long framesPerSegment);
int defaultJobs(int processors, double freeMemoryMb, double perProcessMb);
double processMemoryMb(int width, int height, int supersample);

std::string progressLine(long done, long total, double speed, double secondsLeft);
