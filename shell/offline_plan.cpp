#include "shell/offline_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "timing/frame_driver.h"

namespace {
constexpr int kMinimumSide = 16;
constexpr int kMaximumSide = 4096;
constexpr int kProgressBarWidth = 30;
}

double gridTime(double from, double fps, long frame) { return from + static_cast<double>(frame) / fps; }

double warmUpStart(double target, double fps)
{
    const double start = target - kWarmUpFrames / fps;
    if (start > 0.0) return start;
    // land on the grid of frames that play from 0 up to the target
    const long framesFromZero = static_cast<long>(std::floor(target * fps + 1e-9));
    return target - static_cast<double>(framesFromZero) / fps;
}

long warmUpFrameCount(double start, double target, double fps)
{
    return std::max(0L, static_cast<long>(std::lround((target - start) * fps)));
}

long capturedFrameCount(double from, double to, double fps)
{
    return std::max(0L, static_cast<long>(std::lround((to - from) * fps)));
}

bool parseSize(const std::string& text, int& width, int& height)
{
    int w = 0, h = 0, used = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &used) != 2 || used != static_cast<int>(text.size())) return false;
    auto fits = [](int side) { return side >= kMinimumSide && side <= kMaximumSide && side % 2 == 0; };
    if (!fits(w) || !fits(h)) return false;
    width = w;
    height = h;
    return true;
}

PictureArea pictureArea(int width, int height)
{
    PictureArea area;
    area.width = width;
    area.height = height;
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
        const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(n)));
        return times[std::clamp<size_t>(rank, 1, n) - 1];
    };
    figures.p95 = percentile(0.95);
    figures.p99 = percentile(0.99);
    figures.worst = times.back();
    return figures;
}

std::string progressLine(long done, long total, double speed, double secondsLeft)
{
    const long filled = total > 0 ? done * kProgressBarWidth / total : kProgressBarWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kProgressBarWidth, '.');
    const long left = std::lround(std::max(0.0, secondsLeft));
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %ld/%ld frames  %.2fx real time  %ld:%02ld left", bar.c_str(), done, total,
                  speed, left / 60, left % 60);
    return text;
}
