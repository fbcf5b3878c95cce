// CameraPath: timed keys of three numbers resampled at 100 samples per second
// and evaluated as a cyclic Catmull-Rom spline.
// File format (little-endian doubles): start time t0, then keys (a, b, c).
// Loading and evaluation are operations of the RenderContext
// (loadCameraPath, evaluateCameraPath) because the time window is shared.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/vec_random.h"

class CameraPath {
public:
    std::vector<Vec3> samples;
    int32_t sampleCount = 0;
    bool cyclic = true;

    // Spline point at sample position u (in samples); out's state is left as given.
    void evaluate(float u, Vec3& out) const;
};
