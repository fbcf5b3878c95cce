#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <filesystem>
#include <memory>

#include "assets/camera_path.h"
#include "datagen/camera_paths.h"
#include "render/render_context.h"

namespace {

double readDouble(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[offset + size_t(i)];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The show's layer-split envelope, as the effect render computes it.
double layerSplitEnvelope(double t)
{
    auto sat = [](double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); };
    return 12.0 * sat(0.03 * (t - 42.0)) - 7.0 - 12.0 * sat(0.1 * (t - 140.0));
}

}   // namespace

TEST(CameraPathFiles, EncodeAsLittleEndianStartTimeThenKeyTriples)
{
    PathFile file;
    file.startTime = 10.0;
    file.keys = {{12.0, 5.0, -7.25}, {13.5, 0.0, 1e-3}};
    const std::vector<uint8_t> bytes = encodePathFile(file);
    ASSERT_EQ(bytes.size(), 8u + 2u * 24u);
    // 10.0 is 0x4024000000000000: the low byte comes first.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[7], 0x40);
    EXPECT_EQ(bytes[6], 0x24);
    const double expected[] = {10.0, 12.0, 5.0, -7.25, 13.5, 0.0, 1e-3};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(readDouble(bytes, i * 8), expected[i]) << "double " << i;
}

TEST(CameraPathFiles, CurvesEaseBetweenPointsAndHoldOutside)
{
    const std::vector<CurvePoint> curve = {{0.0, 1.0}, {2.0, 3.0}};
    EXPECT_DOUBLE_EQ(evaluateCurve(curve, -5.0), 1.0);
    EXPECT_DOUBLE_EQ(evaluateCurve(curve, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(evaluateCurve(curve, 1.0), 2.0);
    EXPECT_DOUBLE_EQ(evaluateCurve(curve, 2.0), 3.0);
    EXPECT_DOUBLE_EQ(evaluateCurve(curve, 9.0), 3.0);
    // Zero slope at the points: a small step barely moves the value.
    EXPECT_LT(evaluateCurve(curve, 0.01) - 1.0, 1e-3);
}

// Every path starts and ends on the values the show has outside the window
// (the window edge switches abruptly), stays in a range that looks right, and
// moves smoothly from key to key.
TEST(CameraPathFiles, DesignedPathsMatchTheShowAtTheWindowEdgesAndStayInRange)
{
    struct Case {
        const char* name;
        const std::vector<CurvePoint>& curve;
        double outsideAtStart, outsideAtEnd, lowest, highest;
    };
    const Case cases[] = {
        {"layer split", layerSplitCurve(), layerSplitEnvelope(kPathWindowStart), layerSplitEnvelope(kPathWindowEnd), -2.0, 11.0},
        {"cz", enhanceZCurve(), 0.0, 0.0, -0.3, 0.5},   // exposure alpha3 = 1 - cz in 0.5 .. 1.3
        {"cx", enhanceXCurve(), 0.0, 0.0, 0.0, 2.5},   // alpha = 0.1 cx^2 <= 0.63; cx < 6 keeps alpha4 at 0
        {"cy", enhanceYCurve(), 0.0, 0.0, 0.0, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathFile file = sampledPath(c.curve, c.curve);
        ASSERT_FALSE(file.keys.empty());
        EXPECT_EQ(file.startTime, kPathWindowStart);
        EXPECT_EQ(file.keys.front().a, kPathWindowStart);
        EXPECT_EQ(file.keys.back().a, kPathWindowEnd);
        EXPECT_NEAR(file.keys.front().c, c.outsideAtStart, 1e-9);
        EXPECT_NEAR(file.keys.back().c, c.outsideAtEnd, 1e-9);
        double biggestStep = 0.0;
        for (size_t i = 0; i < file.keys.size(); ++i) {
            EXPECT_GE(file.keys[i].c, c.lowest);
            EXPECT_LE(file.keys[i].c, c.highest);
            if (i > 0) {
                EXPECT_DOUBLE_EQ(file.keys[i].a - file.keys[i - 1].a, kKeyStep);
                biggestStep = std::max(biggestStep, std::fabs(file.keys[i].c - file.keys[i - 1].c));
            }
        }
        // Smooth: no key jumps by more than 3 % of the range.
        EXPECT_LT(biggestStep, 0.03 * (c.highest - c.lowest));
    }
}

// The written files, read back by the show's own loader in the show's order and
// evaluated as the effect render does, follow the designed curves inside the
// window of try3 and write nothing outside it.
TEST(CameraPathFiles, ShowLoaderReadsTheWrittenPathsBack)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "datagen_paths_readback";
    std::filesystem::create_directories(folder);
    writeCameraPaths(folder.string());
    auto context = std::make_unique<RenderContext>();
    CameraPath path1, path2, path3;
    context->loadCameraPath(path1, (folder / "try1.rcc").c_str());
    context->loadCameraPath(path2, (folder / "try2.rcc").c_str());
    context->loadCameraPath(path3, (folder / "try3.rcc").c_str());
    std::filesystem::remove_all(folder);
    EXPECT_EQ(context->cameraPathStart, kPathWindowStart);
    EXPECT_NEAR(context->cameraPathEnd, kPathWindowEnd, 0.011);

    const double outside = -123.0;
    for (double t : {0.0, 50.0, kPathWindowStart, kPathWindowEnd + 0.02, 170.0}) {
        double scratch = outside, split = outside, cx = outside, cy = outside;
        context->evaluateCameraPath(path1, t, &scratch, &split, &split);
        context->evaluateCameraPath(path3, t, &scratch, &cx, &cy);
        EXPECT_EQ(split, outside) << "t = " << t;
        EXPECT_EQ(cx, outside) << "t = " << t;
        EXPECT_EQ(cy, outside) << "t = " << t;
    }
    // The loader lags the keys by up to a hundredth of a second: 0.06 on the steepest layer-split ramp.
    for (double t = kPathWindowStart + 0.005; t < context->cameraPathEnd; t += 0.37) {
        double scratch = 0.0, split = 0.0, cz = 0.0, cx = 0.0, cy = 0.0;
        context->evaluateCameraPath(path1, t, &scratch, &split, &split);
        context->evaluateCameraPath(path2, t, &scratch, &cz, &cz);
        context->evaluateCameraPath(path3, t, &scratch, &cx, &cy);
        EXPECT_NEAR(scratch, t, 0.02);   // the first component follows show time
        EXPECT_NEAR(split, evaluateCurve(layerSplitCurve(), t), 0.06) << "t = " << t;
        EXPECT_NEAR(cz, evaluateCurve(enhanceZCurve(), t), 0.01) << "t = " << t;
        EXPECT_NEAR(cx, evaluateCurve(enhanceXCurve(), t), 0.01) << "t = " << t;
        EXPECT_NEAR(cy, evaluateCurve(enhanceYCurve(), t), 0.01) << "t = " << t;
    }
    // Just inside both edges the values meet those outside the window.
    for (double t : {kPathWindowStart + 0.001, context->cameraPathEnd - 0.001}) {
        double scratch = 0.0, split = 0.0, cx = 1.0, cy = 1.0;
        context->evaluateCameraPath(path1, t, &scratch, &split, &split);
        context->evaluateCameraPath(path3, t, &scratch, &cx, &cy);
        EXPECT_NEAR(split, 5.0, 0.01) << "t = " << t;
        EXPECT_NEAR(cx, 0.0, 0.01) << "t = " << t;
        EXPECT_NEAR(cy, 0.0, 0.01) << "t = " << t;
    }
}
