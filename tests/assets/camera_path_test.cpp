#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "assets/camera_path.h"
#include "render/render_context.h"
#include "test_files.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

CameraPathWindow parse(double startTime, const std::vector<std::vector<double>>& keys, CameraPath& path)
{
    const std::vector<uint8_t> bytes = cameraPathBytes(startTime, keys);
    return parseCameraPath(bytes.data(), bytes.size(), path);
}

void expectSample(const CameraPath& path, int index, float x, float y, float z)
{
    ASSERT_LT(index, path.sampleCount);
    EXPECT_FLOAT_EQ(path.samples[index].x, x) << "sample " << index;
    EXPECT_FLOAT_EQ(path.samples[index].y, y) << "sample " << index;
    EXPECT_FLOAT_EQ(path.samples[index].z, z) << "sample " << index;
}

// Three destinations preloaded with a marker, so unwritten ones show.
struct Destinations {
    double first = -99.0, second = -99.0, third = -99.0;
};

class CameraPathEvaluation : public ::testing::Test {
protected:
    void SetUp() override { context = std::make_unique<RenderContext>(); }

    Destinations evaluateAt(const CameraPath& path, double time)
    {
        Destinations out;
        context->evaluateCameraPath(path, time, &out.first, &out.second, &out.third);
        return out;
    }

    void useWindow(const CameraPathWindow& window)
    {
        context->cameraPathStart = window.start;
        context->cameraPathEnd = window.end;
    }

    std::unique_ptr<RenderContext> context;
};

}  // namespace

TEST(CameraPathLoading, FirstKeyHoldsFromTheStartTime)
{
    CameraPath path;
    const CameraPathWindow window = parse(10.0, {{12.0, 5.0, 7.0}}, path);
    ASSERT_EQ(path.sampleCount, 200);
    ASSERT_EQ(path.samples.size(), 200u);
    expectSample(path, 0, 12.0f, 5.0f, 7.0f);
    expectSample(path, 199, 12.0f, 5.0f, 7.0f);
    EXPECT_DOUBLE_EQ(window.start, 10.0);
    EXPECT_DOUBLE_EQ(window.end, 12.0);
}

TEST(CameraPathLoading, LaterKeysMoveInAStraightLineWithoutReachingTheKey)
{
    CameraPath path;
    const CameraPathWindow window = parse(0.0, {{0.0, 0.0, 0.0}, {1.0, 10.0, 20.0}}, path);
    ASSERT_EQ(path.sampleCount, 100);
    expectSample(path, 0, 0.0f, 0.0f, 0.0f);
    expectSample(path, 50, 0.5f, 5.0f, 10.0f);
    expectSample(path, 99, 0.99f, 9.9f, 19.8f);
    EXPECT_DOUBLE_EQ(window.start, 0.0);
    EXPECT_DOUBLE_EQ(window.end, 1.0);
}

TEST(CameraPathLoading, TruncatedHundredthsCarryIntoTheNextKey)
{
    CameraPath path;
    // 0.015 s gives one sample and leaves the running time at 0.01 (0.005 s carried) ...
    CameraPathWindow window = parse(0.0, {{0.015, 1.0, 1.0}}, path);
    EXPECT_EQ(path.sampleCount, 1);
    EXPECT_NEAR(window.end, 0.01, 1e-12);
    // ... so a key at 0.0305 is 0.0205 s away (2 samples), not 0.0155 s (1 sample).
    window = parse(0.0, {{0.015, 1.0, 1.0}, {0.0305, 2.0, 2.0}}, path);
    EXPECT_EQ(path.sampleCount, 3);
    EXPECT_NEAR(window.end, 0.03, 1e-12);
}

TEST(CameraPathLoading, ShortFilesAndPartialKeys)
{
    CameraPath path;
    parse(0.0, {{1.0, 1.0, 1.0}}, path);
    ASSERT_GT(path.sampleCount, 0);

    // a start time and no keys: empty path, window (t0, t0)
    CameraPathWindow window = parse(3.0, {}, path);
    EXPECT_EQ(path.sampleCount, 0);
    EXPECT_TRUE(path.samples.empty());
    EXPECT_DOUBLE_EQ(window.start, 3.0);
    EXPECT_DOUBLE_EQ(window.end, 3.0);

    // fewer than 8 bytes: empty path, a closed window
    parse(0.0, {{1.0, 1.0, 1.0}}, path);
    const uint8_t few[5] = {1, 2, 3, 4, 5};
    window = parseCameraPath(few, sizeof few, path);
    EXPECT_EQ(path.sampleCount, 0);
    EXPECT_EQ(window.start, window.end);

    // a trailing partial key is ignored
    std::vector<uint8_t> bytes = cameraPathBytes(10.0, {{12.0, 5.0, 7.0}, {13.0, 1.0, 1.0}});
    bytes.resize(bytes.size() - 1);
    window = parseCameraPath(bytes.data(), bytes.size(), path);
    EXPECT_EQ(path.sampleCount, 200);
    EXPECT_DOUBLE_EQ(window.end, 12.0);
}

TEST(CameraPathLoading, MalformedFilesStayBoundedAndDefined)
{
    CameraPath path;
    CameraPath reference;
    const CameraPathWindow expected = parse(0.0, {{0.0, 0.0, 0.0}, {1.0, 10.0, 20.0}}, reference);

    // keys with a component that is not finite (even in single precision) are skipped
    CameraPathWindow window = parse(0.0,
                                    {{kNaN, 1.0, 1.0}, {0.0, 0.0, 0.0}, {0.5, kInfinity, 0.0},
                                     {0.7, 1.0, 1e300}, {1.0, 10.0, 20.0}},
                                    path);
    EXPECT_EQ(path.sampleCount, reference.sampleCount);
    EXPECT_DOUBLE_EQ(window.end, expected.end);
    expectSample(path, 50, 0.5f, 5.0f, 10.0f);

    // a start time that is not finite gives an empty path and a closed window
    window = parse(kNaN, {{1.0, 1.0, 1.0}}, path);
    EXPECT_EQ(path.sampleCount, 0);
    EXPECT_EQ(window.start, window.end);

    // a key far in the future stops at the 32,767-sample limit
    window = parse(5.0, {{3e38, 1.0, 2.0}, {3.3e38, 3.0, 4.0}}, path);
    EXPECT_EQ(path.sampleCount, kMaxCameraPathSamples);
    EXPECT_EQ(path.samples.size(), static_cast<size_t>(kMaxCameraPathSamples));
    EXPECT_NEAR(window.end, 5.0 + 327.67, 1e-9);
    window = parse(-1e308, {{1e38, 1.0, 2.0}}, path);   // the distance in hundredths overflows
    EXPECT_EQ(path.sampleCount, kMaxCameraPathSamples);

    // many keys together stop at the limit too
    std::vector<std::vector<double>> keys;
    for (int k = 1; k <= 400; ++k) keys.push_back({k * 1.0, 0.0, 0.0});
    window = parse(0.0, keys, path);
    EXPECT_EQ(path.sampleCount, kMaxCameraPathSamples);
    EXPECT_NEAR(window.end, 327.67, 1e-9);

    // times running backwards add nothing and move the running time back by whole hundredths
    window = parse(0.0, {{1.0, 0.0, 0.0}, {0.5, 1.0, 1.0}, {2.0, 2.0, 2.0}}, path);
    EXPECT_EQ(path.sampleCount, 250);
    EXPECT_NEAR(window.end, 2.0, 1e-12);
    expectSample(path, 100, 0.5f, 1.0f, 1.0f);
    window = parse(1e308, {{-1e38, 1.0, 1.0}, {1e38, 2.0, 2.0}}, path);
    EXPECT_EQ(path.sampleCount, 0);
    EXPECT_TRUE(std::isfinite(window.end));
}

TEST_F(CameraPathEvaluation, WritesOnlyInsideTheStrictWindow)
{
    CameraPath path;
    useWindow(parse(10.0, {{12.0, 5.0, 7.0}}, path));
    const Destinations inside = evaluateAt(path, 11.0);
    EXPECT_FLOAT_EQ(inside.first, 12.0f);
    EXPECT_FLOAT_EQ(inside.second, 5.0f);
    EXPECT_FLOAT_EQ(inside.third, 7.0f);
    for (double time : {10.0, 12.0, 9.0, 13.0, kNaN}) {
        const Destinations outside = evaluateAt(path, time);
        EXPECT_EQ(outside.first, -99.0) << time;
        EXPECT_EQ(outside.second, -99.0) << time;
        EXPECT_EQ(outside.third, -99.0) << time;
    }
}

TEST_F(CameraPathEvaluation, FollowsTheSamplesAsACyclicSpline)
{
    CameraPath path;
    useWindow(parse(0.0, {{0.0, 0.0, 0.0}, {1.0, 10.0, 20.0}, {2.0, -5.0, 3.0}}, path));
    ASSERT_EQ(path.sampleCount, 200);
    // exactly on a sample, away from the ends: that sample
    const Destinations exact = evaluateAt(path, 1.25);
    EXPECT_EQ(static_cast<float>(exact.first), path.samples[125].x);
    EXPECT_EQ(static_cast<float>(exact.second), path.samples[125].y);
    EXPECT_EQ(static_cast<float>(exact.third), path.samples[125].z);
    // between samples on a straight stretch: on the line
    const Destinations between = evaluateAt(path, 0.505);
    EXPECT_NEAR(between.first, 0.505, 1e-4);
    EXPECT_NEAR(between.second, 5.05, 1e-3);
    EXPECT_NEAR(between.third, 10.1, 1e-3);

    // the last two samples bend towards the first: halfway from 9.9 back to 0
    CameraPath line;
    useWindow(parse(0.0, {{0.0, 0.0, 0.0}, {1.0, 10.0, 20.0}}, line));
    const Destinations end = evaluateAt(line, 0.995);
    EXPECT_NEAR(end.second, 4.95, 1e-3);
    EXPECT_NEAR(end.third, 9.9, 1e-3);
    // the first two wrap round to the last: from sample 0 the curve first swings away from 9.9
    const Destinations start = evaluateAt(line, 0.005);
    EXPECT_NEAR(start.second, -0.575, 1e-3);
}

TEST_F(CameraPathEvaluation, SameDestinationTwiceKeepsTheLaterComponent)
{
    CameraPath path;
    useWindow(parse(10.0, {{12.0, 5.0, 7.0}}, path));
    double scratch = -1.0;
    double value = -1.0;
    context->evaluateCameraPath(path, 11.0, &scratch, &value, &value);
    EXPECT_FLOAT_EQ(scratch, 12.0f);
    EXPECT_FLOAT_EQ(value, 7.0f);
}

TEST_F(CameraPathEvaluation, AnEmptyPathInAnOpenWindowLeavesTheDestinations)
{
    CameraPath empty;
    CameraPath other;
    useWindow(parse(10.0, {{12.0, 5.0, 7.0}}, other));
    const Destinations out = evaluateAt(empty, 11.0);
    EXPECT_EQ(out.first, -99.0);
    EXPECT_EQ(out.second, -99.0);
    EXPECT_EQ(out.third, -99.0);
    Vec3 point = makeVec3(1.0f, 2.0f, 3.0f);
    empty.evaluate(5.0f, point);
    EXPECT_EQ(point.x, 1.0f);
}

TEST_F(CameraPathEvaluation, FilesShareOneWindowAndMissingFilesChangeNothing)
{
    ScratchFolder folder;
    writeBytes(folder.path("try1.rcc"), cameraPathBytes(10.0, {{12.0, 5.0, 7.0}}));
    writeBytes(folder.path("try2.rcc"), cameraPathBytes(0.0, {{0.0, 0.0, 0.0}, {1.0, 10.0, 20.0}}));
    CameraPath first;
    CameraPath second;
    context->loadCameraPath(first, folder.path("try1.rcc").c_str());
    EXPECT_EQ(first.sampleCount, 200);
    EXPECT_DOUBLE_EQ(context->cameraPathEnd, 12.0);
    context->loadCameraPath(second, folder.path("try2.rcc").c_str());
    EXPECT_DOUBLE_EQ(context->cameraPathStart, 0.0);
    EXPECT_DOUBLE_EQ(context->cameraPathEnd, 1.0);

    // the first path now answers inside the second file's window only
    EXPECT_EQ(evaluateAt(first, 11.0).first, -99.0);
    EXPECT_FLOAT_EQ(evaluateAt(first, 0.5).second, 5.0f);

    context->loadCameraPath(second, folder.path("missing.rcc").c_str());
    EXPECT_EQ(second.sampleCount, 100);
    EXPECT_DOUBLE_EQ(context->cameraPathStart, 0.0);
    EXPECT_DOUBLE_EQ(context->cameraPathEnd, 1.0);
}
