// The line-figure walk recorded without GL, and the GL frame read back headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "screensaver/figure.h"
#include "screensaver/screensaver.h"

namespace {
struct Fill {
    int pass, figure, level;
    FigureColour colour;
};
struct Outline {
    int figure, level;
    Vec3 corners[4];
    FigureColour colour;
    float width;
};

class RecordingPainter final : public FigurePainter {
public:
    int pass = 0, figure = 0;
    std::vector<Fill> fills;
    std::vector<Outline> outlines;
    std::vector<std::pair<int, float>> dots;   // level, radius

    void beginFigure(int p, int f) override { pass = p; figure = f; }
    void fillQuad(int level, const Vec3 (&)[4], FigureColour colour) override
    {
        fills.push_back({pass, figure, level, colour});
    }
    void outline(int level, const Vec3 (&c)[4], FigureColour colour, float width) override
    {
        outlines.push_back({figure, level, {c[0], c[1], c[2], c[3]}, colour, width});
    }
    void dot(int level, const Vec3&, float radius) override { dots.push_back({level, radius}); }

    std::set<int> filledLevels(int p) const
    {
        std::set<int> levels;
        for (const Fill& fill : fills)
            if (fill.pass == p) levels.insert(fill.level);
        return levels;
    }
};

RecordingPainter walk(double figureTime, int fillSplit)
{
    FigureState state;
    state.figureTime = figureTime;
    prepareFigureFrame(state);
    RecordingPainter painter;
    walkFigures(state, fillSplit, painter);
    return painter;
}
}

TEST(FigureWalk, SplitTurnIsAQuarterBelowTwelveThenAlternates)
{
    struct Case { double time, turn; };
    const Case cases[] = {{0.0, 0.25}, {11.99, 0.25}, {12.0, 0.25 * 1.8}, {13.0, 0.5}, {15.9, 0.5},
                          {16.0, 0.25}, {19.9, 0.25}, {20.0, 0.5}, {24.5, 0.25}, {28.0, 0.5}};
    for (const Case& c : cases) {
        FigureState state;
        state.figureTime = c.time;
        prepareFigureFrame(state);
        EXPECT_NEAR(state.splitTurn, c.turn, 1e-12) << "figureTime " << c.time;
    }
}

TEST(FigureWalk, FirstHalvingTurnsBy45DegreesAboutTheOrigin)
{
    // Level 0 halves the unit square into its lower or upper half, then turns it by 45 degrees.
    const RecordingPainter painter = walk(5.0, 3);
    const double h = std::sqrt(0.5);
    const Outline& first = painter.outlines.front();
    ASSERT_EQ(first.level, 0);
    // c0 of the lower half is (-1, -1) -> (0, -sqrt 2); of the upper half (-1, 0) -> (-h, -h).
    const Vec3& c0 = first.corners[0];
    const bool lower = std::fabs(c0.x) < 1e-5f && std::fabs(c0.y + 2 * h) < 1e-5f;
    const bool upperHalf = std::fabs(c0.x + h) < 1e-5f && std::fabs(c0.y + h) < 1e-5f;
    EXPECT_TRUE(lower || upperHalf) << c0.x << ", " << c0.y;
    // Every rectangle keeps its four corners in the plane z = 0.
    for (const Outline& outline : painter.outlines)
        for (const Vec3& c : outline.corners) ASSERT_EQ(c.z, 0.0f);
}

TEST(FigureWalk, FillBandsFollowFillSplit)
{
    struct Case { int fillSplit; std::set<int> pass0, pass1; };
    const Case cases[] = {
        {0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {1, {}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {7, {2, 3, 4, 5, 6}, {8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        const RecordingPainter painter = walk(3.7, c.fillSplit);
        EXPECT_EQ(painter.filledLevels(0), c.pass0) << "fillSplit " << c.fillSplit;
        EXPECT_EQ(painter.filledLevels(1), c.pass1) << "fillSplit " << c.fillSplit;
        const FillBand band0 = fillBand(0, c.fillSplit), band1 = fillBand(1, c.fillSplit);
        EXPECT_EQ(band0.lo, 1);
        EXPECT_EQ(band1.hi, 13);
    }
}

TEST(FigureWalk, LevelFourFillIsBlueTimesThePulse)
{
    for (double time : {0.5, 7.3, 21.0, 40.25}) {
        const RecordingPainter painter = walk(time, 7);
        int seen = 0;
        for (const Fill& fill : painter.fills) {
            if (fill.level != 4) continue;
            ++seen;
            EXPECT_EQ(fill.colour.r, 0.0f);
            EXPECT_NEAR(fill.colour.g, 0.2f * fill.colour.b, 1e-5f * std::fabs(fill.colour.b) + 1e-7f);
        }
        EXPECT_EQ(seen, 30) << "one level-4 fill per figure in pass 0";
    }
}

TEST(FigureWalk, OutlinesAndDotsPerFrame)
{
    const RecordingPainter painter = walk(9.0, 4);
    EXPECT_EQ(painter.outlines.size(), 2u * 30u * 16u);
    ASSERT_EQ(painter.dots.size(), 2u * 30u * 2u);
    EXPECT_NEAR(painter.dots[0].second, 0.04f, 1e-6f);
    EXPECT_NEAR(painter.dots[1].second, 0.032f, 1e-6f);
}

TEST(FigureWalk, SameTimeGivesTheSameWalkWhateverRanBefore)
{
    const RecordingPainter a = walk(17.25, 5);
    seedRandom(12345);
    nextRandom();
    const RecordingPainter b = walk(17.25, 5);
    ASSERT_EQ(a.fills.size(), b.fills.size());
    for (size_t i = 0; i < a.fills.size(); ++i) {
        EXPECT_EQ(a.fills[i].colour.r, b.fills[i].colour.r);
        EXPECT_EQ(a.fills[i].colour.g, b.fills[i].colour.g);
        EXPECT_EQ(a.fills[i].colour.b, b.fills[i].colour.b);
    }
}

TEST(FigureWalk, BitsComeFromTheLow32BitsOfTheProduct)
{
    // s = 1 contributes 1e13; its low 32 bits are 1e13 mod 2^32.
    EXPECT_EQ(figureBits(0.0, 1.0, 0), static_cast<uint32_t>(10000000000000ull % 4294967296ull));
    // A negative speed at a later time still truncates toward zero as a 64-bit value.
    const double value = ((0 * 0.00018311105685598315) - 3.0) * 10.0 * 140.0 + 0.0;
    EXPECT_EQ(figureBits(10.0, 0.0, 0), static_cast<uint32_t>(static_cast<int64_t>(value)));
}

TEST(FigureFrameGl, SameFigureTimeIsPixelIdentical)
{
    constexpr int kW = 200, kH = 150;
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(kW, kH, gl));
    screensaver::resizeView(kW, kH);
    auto frameAt = [&](double time) {
        FigureState state;
        state.figureTime = time;
        screensaver::renderFigure(state);
        std::vector<unsigned char> pixels(kW * kH * 4);
        glFinish();
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto first = frameAt(14.3);
    frameAt(3.0);
    const auto second = frameAt(14.3);
    EXPECT_TRUE(first == second);
    size_t lit = 0;
    for (size_t i = 0; i < first.size(); i += 4) lit += (first[i] | first[i + 1] | first[i + 2]) != 0;
    EXPECT_GT(lit, first.size() / 4 / 20) << "the figure covers part of the frame";
    EXPECT_FALSE(first == frameAt(3.0));
    closeHeadlessGl(gl);
}

// Worked out by hand from the generator's formula: seed 1000 + floor(time / 2),
// 4000 discarded draws, then m = 2 - (r mod 8), a = 12(2u - 1), the shake
// phase r * 4000 / 32767 and the two jitter draws (x, then y).
TEST(FigureWalk, CameraAndFillSplitFollowTheSeededDrawOrder)
{
    struct Case { double time; int fillSplit; double eyeX, eyeY; };
    const Case cases[] = {
        {5.0, 7, -0.14570272478552235, 0.11082222400653981},     // m 2, a 0.249397
        {13.0, 0, -0.02186264817641588, 0.03925408748193421},    // m -5, a -6.36311
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        FigureState state;
        state.figureTime = c.time;
        const FigureFrame frame = prepareFigureFrame(state);
        EXPECT_EQ(frame.fillSplit, c.fillSplit);
        EXPECT_NEAR(frame.eyeX, c.eyeX, 1e-9);
        EXPECT_NEAR(frame.eyeY, c.eyeY, 1e-9);
    }
}

// Levels 0 to 10 are outlined in black 6 pixels wide, the deeper ones in violet 2 pixels wide.
TEST(FigureWalk, OutlinesAreBlackAndWideThenVioletAndThinFromLevelEleven)
{
    const RecordingPainter painter = walk(7.5, 4);
    ASSERT_EQ(painter.outlines.size(), 2u * 30 * 16);
    for (const Outline& o : painter.outlines) {
        SCOPED_TRACE(o.level);
        const bool deep = o.level >= 11;
        ASSERT_EQ(o.width, deep ? 2.0f : 6.0f);
        ASSERT_EQ(o.colour.r, deep ? 0.2f : 0.0f);
        ASSERT_EQ(o.colour.g, 0.0f);
        ASSERT_EQ(o.colour.b, deep ? 0.4f : 0.0f);
    }
}

// In the picture the deep outlines, drawn last and replacing what is below,
// show as lines of pure violet (51, 0, 102), 2 pixels across: across the line
// (the shorter of its horizontal and vertical runs) most violet pixels have at
// most two or three violet neighbours in a row (corners and crossings have more).
TEST(FigureFrameGl, DeepOutlinesShowAsThinVioletLines)
{
    constexpr int kW = 400, kH = 300;
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(kW, kH, gl));
    screensaver::resizeView(kW, kH);
    FigureState state;
    state.figureTime = 14.3;
    screensaver::renderFigure(state);
    std::vector<unsigned char> pixels(kW * kH * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    closeHeadlessGl(gl);

    const auto isViolet = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return false;
        const unsigned char* p = &pixels[(y * kW + x) * 3];
        return std::abs(p[0] - 51) <= 1 && p[1] == 0 && std::abs(p[2] - 102) <= 1;
    };
    const auto run = [&](int x, int y, int dx, int dy) {
        int length = 1;
        for (int i = 1; isViolet(x - i * dx, y - i * dy); ++i) ++length;
        for (int i = 1; isViolet(x + i * dx, y + i * dy); ++i) ++length;
        return length;
    };
    int violet = 0, thin = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!isViolet(x, y)) continue;
            ++violet;
            thin += std::min(run(x, y, 1, 0), run(x, y, 0, 1)) <= 3;
        }
    EXPECT_GT(violet, 200);
    EXPECT_GT(thin, violet * 6 / 10);   // about 3 in 4 here; 6 pixels wide, fewer than 1 in 10
}
