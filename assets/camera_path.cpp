// Camera paths: resampling at load time, cyclic Catmull-Rom at draw time.
// No GL here: the window lives in the RenderContext, nothing else of it is used.
#include "assets/camera_path.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

#include "assets/data_location.h"
#include "platform/data_file.h"
#include "render/render_context.h"

namespace {

constexpr size_t kTimeBytes = 8;
constexpr size_t kKeyBytes = 24;
constexpr double kSampleSpacing = 0.01;          // seconds between samples
constexpr int32_t kWrapTurns = 10000;            // whole turns added before wrapping a position
constexpr float kEndMargin = 2.0f;               // samples at either end evaluated by wrapping

double readLittleEndianDouble(const uint8_t* bytes)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    return std::bit_cast<double>(bits);
}

// A double that stays finite as a single-precision value.
bool finiteAsFloat(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

// Turns keys into samples, one per hundredth of a second from the start time.
class Resampler {
public:
    Resampler(CameraPath& path, double startTime) : path_(path), runningTime_(startTime)
    {
        path_.samples.clear();
        path_.sampleCount = 0;
    }

    // Adds one key; false once the path is full and reading should stop.
    bool addKey(double a, double b, double c)
    {
        if (!finiteAsFloat(a) || !finiteAsFloat(b) || !finiteAsFloat(c)) return true;
        const double late = a - runningTime_;
        const double count = std::trunc(late * kCameraPathSamplesPerSecond);
        const double nextTime = a + (count * kSampleSpacing - late);   // old T + count hundredths
        if (count <= 0.0 && !std::isfinite(nextTime)) return true;     // a step no time can follow
        const Vec3 point = makeVec3(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
        if (!hasPrevious_) {
            previous_ = point;   // the first key holds its own point up to its time
            hasPrevious_ = true;
        }
        const double room = kMaxCameraPathSamples - path_.sampleCount;
        const double appended = count > 0.0 ? std::min(count, room) : 0.0;
        appendLine(point, static_cast<int32_t>(appended), count);
        previous_ = point;
        if (appended < count) {   // the limit is reached: the path ends with its last sample
            runningTime_ += appended * kSampleSpacing;
            return false;
        }
        runningTime_ = nextTime;
        return true;
    }

    double runningTime() const { return runningTime_; }

private:
    // Samples j = 0 .. appended - 1 of the line previous -> point cut into count steps.
    void appendLine(const Vec3& point, int32_t appended, double count)
    {
        const Vec3 step = point - previous_;
        for (int32_t j = 0; j < appended; ++j) {
            const auto fraction = static_cast<float>(j / count);
            path_.samples.push_back(previous_ + step * fraction);
            ++path_.sampleCount;
        }
    }

    CameraPath& path_;
    double runningTime_;
    Vec3 previous_;
    bool hasPrevious_ = false;
};

void clearPath(CameraPath& path)
{
    path.samples.clear();
    path.sampleCount = 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Hermite form of the uniform Catmull-Rom segment from p1 to p2.
float catmullRom(float p0, float p1, float p2, float p3, float f)
{
    const float m1 = (p2 - p0) * 0.5f;
    const float m2 = (p3 - p1) * 0.5f;
    const float f2 = f * f;
    const float f3 = f2 * f;
    return p1 + m1 * f + (3.0f * (p2 - p1) - 2.0f * m1 - m2) * f2 + (2.0f * (p1 - p2) + m1 + m2) * f3;
}

// Resamples the keys that readKey delivers (it fills 24 bytes and says whether
// a whole key was there) after the 8-byte start time.
template <typename ReadKey>
CameraPathWindow resampleFile(const uint8_t* timeBytes, bool hasStartTime, CameraPath& path, ReadKey readKey)
{
    clearPath(path);
    if (!hasStartTime) return CameraPathWindow{};
    const double startTime = readLittleEndianDouble(timeBytes);
    if (!std::isfinite(startTime)) return CameraPathWindow{};
    Resampler resampler(path, startTime);
    uint8_t key[kKeyBytes];
    while (readKey(key)) {
        if (!resampler.addKey(readLittleEndianDouble(key), readLittleEndianDouble(key + 8),
                              readLittleEndianDouble(key + 16)))
            break;
    }
    return CameraPathWindow{startTime, resampler.runningTime()};
}

}  // namespace

CameraPathWindow parseCameraPath(const uint8_t* bytes, size_t size, CameraPath& path)
{
    size_t offset = kTimeBytes;
    const auto readKey = [&](uint8_t* key) {
        if (size < offset || size - offset < kKeyBytes) return false;
        std::copy(bytes + offset, bytes + offset + kKeyBytes, key);
        offset += kKeyBytes;
        return true;
    };
    return resampleFile(bytes, size >= kTimeBytes, path, readKey);
}

// Keys are read one at a time, so a long file never needs to fit in memory.
bool readCameraPathFile(const char* fileName, CameraPath& path, CameraPathWindow& window)
{
    DataFileStatus status = DataFileStatus::Ok;
    std::unique_ptr<std::FILE, FileCloser> file(openDataFile(dataPath(fileName), kMaxCameraPathFileBytes, status));
    if (!file) {
        // A missing file is not reported; anything else in its place is named, and left out as missing.
        if (status != DataFileStatus::Missing)
            std::fprintf(stderr, "%s: %s; the camera path is left out\n", fileName,
                         dataFileProblem(status, kMaxCameraPathFileBytes).c_str());
        return false;
    }
    uint8_t timeBytes[kTimeBytes];
    const bool hasStartTime = std::fread(timeBytes, 1, kTimeBytes, file.get()) == kTimeBytes;
    int64_t left = kMaxCameraPathFileBytes - static_cast<int64_t>(kTimeBytes);   // a file growing while read
    const auto readKey = [&](uint8_t* key) {
        left -= static_cast<int64_t>(kKeyBytes);
        return left >= 0 && std::fread(key, 1, kKeyBytes, file.get()) == kKeyBytes;
    };
    window = resampleFile(timeBytes, hasStartTime, path, readKey);
    return true;
}

void CameraPath::evaluate(float u, Vec3& out) const
{
    const auto count = static_cast<int32_t>(std::min<size_t>(std::max(sampleCount, 0), samples.size()));
    if (count == 0 || !std::isfinite(u)) return;
    // Segment index i and fraction f; the first and last two samples wrap around.
    int32_t i = 0;
    float f = 0.0f;
    if (kEndMargin < u && u < static_cast<float>(count - 2)) {
        i = static_cast<int32_t>(u);
        f = u - static_cast<float>(i);
    } else {
        const float wrapped = u + static_cast<float>(kWrapTurns * count);
        const float whole = std::trunc(wrapped);
        double turn = std::fmod(static_cast<double>(whole), static_cast<double>(count));
        if (turn < 0.0) turn += count;
        i = static_cast<int32_t>(turn);
        f = wrapped - whole;
    }
    const Vec3& p0 = samples[(i + count - 1) % count];
    const Vec3& p1 = samples[i];
    const Vec3& p2 = samples[(i + 1) % count];
    const Vec3& p3 = samples[(i + 2) % count];
    out.x = catmullRom(p0.x, p1.x, p2.x, p3.x, f);
    out.y = catmullRom(p0.y, p1.y, p2.y, p3.y, f);
    out.z = catmullRom(p0.z, p1.z, p2.z, p3.z, f);
}

void RenderContext::loadCameraPath(CameraPath& path, const char* fileName)
{
    CameraPathWindow window;
    if (!readCameraPathFile(fileName, path, window)) return;   // a missing file is not reported
    cameraPathStart = window.start;
    cameraPathEnd = window.end;
}

void RenderContext::evaluateCameraPath(const CameraPath& path, const double& time, double* first, double* second,
                                       double* third)
{
    if (!(cameraPathStart < time && time < cameraPathEnd)) return;
    if (path.sampleCount <= 0 || path.samples.empty()) return;   // an empty path is no curve
    const double position = (time - cameraPathStart) * kCameraPathSamplesPerSecond;
    if (!(position <= FLT_MAX)) return;
    Vec3 point = makeVec3(0.0f, 0.0f, 0.0f);
    path.evaluate(static_cast<float>(position), point);
    *first = point.x;
    *second = point.y;
    *third = point.z;
}
