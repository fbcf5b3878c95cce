// Camera-path files: parsing (from memory and from a file) and evaluation at
// times across the window, at its edges and at positions taken from the input.
#include <cmath>
#include <cstring>
#include <limits>

#include "assets/camera_path.h"
#include "fuzz/fuzz_file.h"
#include "render/render_context.h"

namespace {
constexpr int kTimesAcrossWindow = 24;

RenderContext& context()
{
    static RenderContext* shared = new RenderContext();   // large: made once
    return *shared;
}

void evaluateAt(const CameraPath& path, double time)
{
    double first = 1.0, second = 2.0, third = 3.0;
    context().evaluateCameraPath(path, time, &first, &second, &third);
    context().evaluateCameraPath(path, time, &first, &second, &second);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CameraPath path;
    const CameraPathWindow window = parseCameraPath(data, size, path);
    if (path.sampleCount != static_cast<int32_t>(path.samples.size()) || path.sampleCount > kMaxCameraPathSamples)
        __builtin_trap();

    CameraPath fromFile;
    CameraPathWindow fileWindow;
    if (!readCameraPathFile(writeFuzzFile(data, size), fromFile, fileWindow)) __builtin_trap();
    if (fromFile.sampleCount != path.sampleCount) __builtin_trap();

    RenderContext& ctx = context();
    ctx.cameraPathStart = window.start;
    ctx.cameraPathEnd = window.end;
    const double span = window.end - window.start;
    for (int k = 0; k <= kTimesAcrossWindow; ++k) evaluateAt(path, window.start + span * k / kTimesAcrossWindow);
    evaluateAt(path, std::nextafter(window.start, std::numeric_limits<double>::infinity()));
    evaluateAt(path, std::nextafter(window.end, -std::numeric_limits<double>::infinity()));

    // Sample positions straight from the input's last bytes, whatever they hold.
    if (size >= 8) {
        double time = 0.0;
        float u = 0.0f;
        std::memcpy(&time, data + size - 8, sizeof time);
        std::memcpy(&u, data + size - 4, sizeof u);
        evaluateAt(path, time);
        Vec3 out = makeVec3(0.0f, 0.0f, 0.0f);
        path.evaluate(u, out);
        path.evaluate(static_cast<float>(path.sampleCount) - 2.5f, out);
        path.evaluate(-1e30f, out);
    }
    return 0;
}
