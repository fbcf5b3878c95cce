// The three camera-path files "try1.rcc", "try2.rcc", "try3.rcc".
// In the show they are animation curves, evaluated only inside one window
// (the window of the last file loaded, try3's; all three share it here):
//  - try1: third component = the layer split of the folding sheets;
//  - try2: third component = the enhance control cz;
//  - try3: second component = cx, third = cy (enhance controls).
// Outside the window the envelopes and the centred mouse give layerSplit = its
// envelope and cx = cy = cz = 0; the window switches abruptly, so every path
// starts and ends on exactly those values.
// File format: little-endian doubles, start time t0, then keys (a, b, c) with
// a = the key's show time. Keys are written every kKeyStep seconds from smooth
// curves, because the loader joins keys by straight lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PathKey {
    double a = 0.0, b = 0.0, c = 0.0;
};

struct PathFile {
    double startTime = 0.0;
    std::vector<PathKey> keys;
};

// A control point of a designed curve: value at a show time; between points
// the curve eases (zero slope at every point).
struct CurvePoint {
    double time = 0.0;
    double value = 0.0;
};

constexpr double kPathWindowStart = 76.0;    // show seconds: the sheets' layer split has settled at 5
constexpr double kPathWindowEnd = 140.0;     // show seconds: before it falls back to -7
constexpr double kKeyStep = 1.0 / 16.0;      // seconds between written keys (exact in binary)

// The value of the eased curve at time t (held flat before the first and after the last point).
double evaluateCurve(const std::vector<CurvePoint>& points, double t);

// The designed curves (their first and last values are the values outside the window).
const std::vector<CurvePoint>& layerSplitCurve();
const std::vector<CurvePoint>& enhanceZCurve();
const std::vector<CurvePoint>& enhanceXCurve();
const std::vector<CurvePoint>& enhanceYCurve();

// Keys every kKeyStep from kPathWindowStart to kPathWindowEnd (both included).
PathFile sampledPath(const std::vector<CurvePoint>& second, const std::vector<CurvePoint>& third);

std::vector<uint8_t> encodePathFile(const PathFile& file);
// Writes the three files into dataDir; throws DataError naming a file on failure.
void writeCameraPaths(const std::string& dataDir);
