// CameraPath: timed keys of three numbers resampled at 100 samples per second
// and evaluated as a cyclic Catmull-Rom spline.
// File format (little-endian doubles, no header, no count): start time t0,
// then keys (a, b, c) to the end of the file; the point of a key is (a, b, c)
// in single precision. A trailing partial key is ignored.
// Loading and evaluation are operations of the RenderContext
// (loadCameraPath, evaluateCameraPath) because the time window is shared:
// every file that loads overwrites cameraPathStart / cameraPathEnd, and every
// path is evaluated against that one window.
//
// Resampling: the first key holds its point from t0 to the key; each later key
// adds trunc((a - T) * 100) samples on the straight line from the previous key
// towards it (not reaching it), and the running time T advances by whole
// hundredths, so the truncated fraction carries into the next key. The window
// is (t0, T).
// Edge cases:
//  - a missing file changes nothing, nor does a FIFO, a device or a folder in
//    its place, or a file over kMaxCameraPathFileBytes; a file shorter than 8 bytes, or whose
//    start time is not finite, gives an empty path and the window (0, 0);
//  - keys with a component that is not finite (or not finite in single
//    precision) are skipped as if absent;
//  - a path holds at most 32,767 samples: a key that would go past that adds
//    the samples up to the limit and reading stops there (T ends at the last
//    sample's time);
//  - evaluateCameraPath writes only when start < time < end (both strict) and
//    the path has samples; the destinations are written first, second, third,
//    so one destination passed twice keeps the later component.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/vec_random.h"

class CameraPath {
public:
    std::vector<Vec3> samples;
    int32_t sampleCount = 0;
    bool cyclic = true;

    // Spline point at sample position u (in samples); out's state is left as given.
    // An empty path leaves out untouched.
    void evaluate(float u, Vec3& out) const;
};

constexpr int32_t kMaxCameraPathSamples = 32767;
// The largest camera-path file read (about 700,000 keys; the show's hold 1,000).
constexpr int64_t kMaxCameraPathFileBytes = int64_t(16) << 20;
constexpr double kCameraPathSamplesPerSecond = 100.0;

struct CameraPathWindow {
    double start = 0.0;   // seconds of show time
    double end = 0.0;
};

// Resamples the bytes of a camera-path file into path (cleared first) and
// returns the window the file sets. Needs no GL and no file.
CameraPathWindow parseCameraPath(const uint8_t* bytes, size_t size, CameraPath& path);

// Reads and resamples the named file; false (and nothing changed) when it
// cannot be opened, or is no regular file (a FIFO, a device), or is larger than
// kMaxCameraPathFileBytes (those two named on stderr).
bool readCameraPathFile(const char* fileName, CameraPath& path, CameraPathWindow& window);
