#include "datagen/camera_paths.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "datagen/image.h"

double evaluateCurve(const std::vector<CurvePoint>& points, double t)
{
    if (points.empty())
        return 0.0;
    if (t <= points.front().time)
        return points.front().value;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CurvePoint& p = points[i];
        const CurvePoint& q = points[i + 1];
        if (t < q.time) {
            const double f = (t - p.time) / (q.time - p.time);
            const double eased = f * f * (3.0 - 2.0 * f);
            return p.value + (q.value - p.value) * eased;
        }
    }
    return points.back().value;
}

// The main part runs from 76 s to 140 s in phrases of 8 s (the glow pulses
// every 2 s). The layer split chooses which fold levels are filled in the
// first pass: 5 (its envelope value here) fills levels 2-9 first; low values
// leave the sheets as outlines with the fine levels filled, high values fill
// almost everything in the first pass.
const std::vector<CurvePoint>& layerSplitCurve()
{
    static const std::vector<CurvePoint> curve = {
        {76.0, 5.0},   {80.0, 5.0},  {84.0, 1.5},  {88.0, 1.5},  {92.0, 8.5},  {96.0, 8.5},
        {100.0, 3.0},  {104.0, 6.5}, {108.0, 2.0}, {112.0, 2.0}, {116.0, 10.5}, {120.0, 10.5},
        {124.0, -1.0}, {128.0, 4.0}, {132.0, 7.5}, {136.0, 5.0}, {140.0, 5.0},
    };
    return curve;
}

// cz sets the enhance program's exposure alpha3 = 1 - cz: swells that dim the
// sheets under their glow (cz 0.4: exposure 0.6) and a few lifts above 1.
const std::vector<CurvePoint>& enhanceZCurve()
{
    static const std::vector<CurvePoint> curve = {
        {76.0, 0.0},  {82.0, 0.0},  {88.0, 0.3},  {94.0, -0.15}, {100.0, 0.4}, {106.0, 0.1},
        {112.0, -0.2}, {118.0, 0.35}, {124.0, 0.05}, {130.0, 0.3}, {136.0, 0.0}, {140.0, 0.0},
    };
    return curve;
}

// cx adds glow: alpha = 0.1 cx^2 on top of the program's base strength 0.35
// (cx 2.2: alpha 0.48); cx stays below 6, so the highlight burn alpha4 stays 0.
const std::vector<CurvePoint>& enhanceXCurve()
{
    static const std::vector<CurvePoint> curve = {
        {76.0, 0.0},  {80.0, 0.0},  {86.0, 1.5},  {92.0, 0.8},  {98.0, 2.0},  {104.0, 1.1},
        {110.0, 2.2}, {116.0, 1.0}, {122.0, 1.7}, {128.0, 2.1}, {134.0, 0.6}, {140.0, 0.0},
    };
    return curve;
}

// cy sets the contrast curve alpha2 = cy^2 (0 none, 1 full): up to about 0.5.
const std::vector<CurvePoint>& enhanceYCurve()
{
    static const std::vector<CurvePoint> curve = {
        {76.0, 0.0},  {84.0, 0.0},  {90.0, 0.45}, {96.0, 0.2},  {102.0, 0.6}, {108.0, 0.3},
        {114.0, 0.7}, {120.0, 0.4}, {126.0, 0.5}, {132.0, 0.2}, {138.0, 0.0}, {140.0, 0.0},
    };
    return curve;
}

PathFile sampledPath(const std::vector<CurvePoint>& second, const std::vector<CurvePoint>& third)
{
    PathFile file;
    file.startTime = kPathWindowStart;
    const int steps = int(std::lround((kPathWindowEnd - kPathWindowStart) / kKeyStep));
    for (int k = 0; k <= steps; ++k) {
        const double a = kPathWindowStart + double(k) * kKeyStep;
        file.keys.push_back({a, evaluateCurve(second, a), evaluateCurve(third, a)});
    }
    return file;
}

namespace {

void appendDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.push_back(uint8_t(bits & 0xFFu));
        bits >>= 8;
    }
}

}   // namespace

std::vector<uint8_t> encodePathFile(const PathFile& file)
{
    std::vector<uint8_t> out;
    out.reserve(8 + file.keys.size() * 24);
    appendDouble(out, file.startTime);
    for (const PathKey& key : file.keys) {
        appendDouble(out, key.a);
        appendDouble(out, key.b);
        appendDouble(out, key.c);
    }
    return out;
}

void writeCameraPaths(const std::string& dataDir)
{
    static const std::vector<CurvePoint> none;
    writeFileBytes(dataDir + "/try1.rcc", encodePathFile(sampledPath(none, layerSplitCurve())));
    writeFileBytes(dataDir + "/try2.rcc", encodePathFile(sampledPath(none, enhanceZCurve())));
    writeFileBytes(dataDir + "/try3.rcc", encodePathFile(sampledPath(enhanceXCurve(), enhanceYCurve())));
}
