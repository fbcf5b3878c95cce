#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/frame_inputs.h"
#include "shell/vec_random.h"
#include "show/effect.h"
#include "show/scene_camera.h"
#include "show/sheets.h"

TEST(MainSceneCamera, CutRateBoundsBelongToTheEarlierStretch)
{
    const struct {
        double t, rate;
        int64_t cut;
    } cases[] = {{0, 1, 0},           {17.9, 1, 8},   {18.0, 1, 9},     {18.001, 0.25, 2},   // restarts lower
                 {26.0, 0.25, 3},     {26.001, 0.5, 6}, {36.0, 0.5, 9}, {36.001, 1, 18}, {187, 1, 93}};
    for (const auto& c : cases) {
        EXPECT_EQ(cutRate(c.t), c.rate) << c.t;
        EXPECT_EQ(cutIndex(c.t), c.cut) << c.t;
    }
}

TEST(MainSceneCamera, DistanceZoomsInMovesAndFliesAway)
{
    const struct {
        double t, distance;
    } cases[] = {{0, 0}, {5, 0.595}, {10, 1.19}, {50, 1.19}, {89, 0.99}, {120, 0.99}, {169, 1.19}, {174.4, 1.19}};
    for (const auto& c : cases) EXPECT_NEAR(cameraDistance(c.t), c.distance, 1e-12) << c.t;
    EXPECT_NEAR(cameraDistance(20), 0.5 * 1.19, 1e-12);   // the slow cuts keep the camera close
    EXPECT_NEAR(cameraDistance(184.4), 1.19 + std::pow(2.8, 8), 1e-6);
}

TEST(MainSceneCamera, FoldAnglesWithTheMusicOff)
{
    const FrameInputs silent;
    const struct {
        double t, turn;
    } cases[] = {{2, 0.25},   // odd cut, but g is still 0
                 {10, 0.25}, {20, 0.25}, {24, 0.5}, {30, 0.5}, {37, 0.25}, {38, 0.5}, {120, 0.25}, {121, 0.25}, {123, 0.5}};
    for (const auto& c : cases) {
        const SceneCamera camera = setUpSceneCamera(c.t, 0.0, silent);
        EXPECT_DOUBLE_EQ(camera.folds.turn, c.turn) << c.t;
        EXPECT_EQ(camera.folds.twist, 0.0) << c.t;
    }
    EXPECT_DOUBLE_EQ(foldAnglesAt(19, 1, 0, 0).turn, 0.25 + 0.25 * 0.2);   // g rising after 18 s
}

TEST(MainSceneCamera, FoldAnglesFollowTheirSpectrumBinsAfter67Seconds)
{
    FrameInputs loud;
    loud.spectrum[206] = 1.0f;
    loud.spectrum[110] = 0.8f;
    EXPECT_DOUBLE_EQ(setUpSceneCamera(60, 0.0, loud).folds.turn, 0.25);   // d is 0 before 67 s
    EXPECT_EQ(setUpSceneCamera(60, 0.0, loud).folds.twist, 0.0);
    const SceneCamera camera = setUpSceneCamera(100, 0.0, loud);          // cut 50: even
    EXPECT_DOUBLE_EQ(camera.folds.turn, 0.5);
    EXPECT_DOUBLE_EQ(camera.folds.twist, 0.5 * 0.8f);
}

TEST(MainSceneCamera, SetUpDependsOnlyOnTheCutAndTime)
{
    const FrameInputs silent;
    seedRandom(1);
    const SceneCamera a = setUpSceneCamera(44.3, 0.7, silent);
    for (int i = 0; i < 99; ++i) nextRandom();
    const SceneCamera b = setUpSceneCamera(44.3, 0.7, silent);
    EXPECT_EQ(a.eyeX, b.eyeX);
    EXPECT_EQ(a.eyeY, b.eyeY);
    EXPECT_EQ(a.spinDegrees, b.spinDegrees);
    EXPECT_EQ(a.spinAxisY, b.spinAxisY);
    // Shake stays within 0.2 * (1 + 1) of the axis; the spin axis tilts by (0.2 .. 0.4) * tilt.
    for (double t = 0; t < 187; t += 0.7) {
        const SceneCamera c = setUpSceneCamera(t, 1.0, silent);
        ASSERT_LE(std::fabs(c.eyeX), 0.4 + 1e-12);
        ASSERT_LE(std::fabs(c.eyeY), 0.4 + 1e-12);
        ASSERT_GE(c.spinAxisY, 0.2 - 1e-12);
        ASSERT_LE(c.spinAxisY, 0.4 + 1e-12);
    }
    // A new cut brings a new set-up: the spin rate changes between cuts 22 and 23.
    const double rateA = (setUpSceneCamera(45.0, 0, silent).spinDegrees) / (-0.3 * 45.0);
    const double rateB = (setUpSceneCamera(46.5, 0, silent).spinDegrees) / (-0.3 * 46.5);
    EXPECT_NE(rateA, rateB);
    EXPECT_NEAR(rateA, setUpSceneCamera(45.9, 0, silent).spinDegrees / (-0.3 * 45.9), 1e-12);
}

namespace {

constexpr int kSize = 128;

class MainSceneFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openHeadlessGl(kSize, kSize, gl_));
        opened_ = true;
        demoState.currentEffect = &effect_;
        effect_.fragmentProgramsOk = 1;
    }
    void TearDown() override
    {
        demoState.currentEffect = nullptr;
        if (opened_) closeHeadlessGl(gl_);
    }

    // The scene as the render-to-texture pass enters it: viewport, projection and depth test set.
    std::vector<unsigned char> renderAt(double t, double layerSplit, double lift)
    {
        effect_.time = t;
        effect_.layerSplit = layerSplit;
        effect_.liftAmount = lift;
        effect_.tiltAmount = 0.5;
        drawMainSceneAlone(kSize);
        std::vector<unsigned char> pixels(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Something else drawn in between: a white quad, other blending, a used generator.
    static void drawSomethingElse()
    {
        for (int i = 0; i < 1234; ++i) nextRandom();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glLineWidth(1.0f);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
        glEnd();
    }

    static int litPixels(const std::vector<unsigned char>& pixels)
    {
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
        return lit;
    }

    HeadlessGl gl_;
    bool opened_ = false;
    ShowEffect effect_;
};

}  // namespace

TEST_F(MainSceneFrame, SameTimeAndInputsGiveTheSamePicture)
{
    for (double t : {30.0, 121.0}) {   // 121 s: dust and birds too
        const std::vector<unsigned char> first = renderAt(t, 3.0, 0.4);
        drawSomethingElse();
        renderAt(t + 7.3, -7.0, 0.0);   // another frame in between
        drawSomethingElse();
        const std::vector<unsigned char> second = renderAt(t, 3.0, 0.4);
        EXPECT_GT(litPixels(first), kSize * kSize / 20) << "the sheets show at " << t;
        EXPECT_TRUE(first == second) << "frames differ at " << t;
    }
}

TEST_F(MainSceneFrame, DustNeedsFragmentProgramsAndBirdsDoNot)
{
    effect_.fragmentProgramsOk = 0;
    const std::vector<unsigned char> plainDust = renderAt(120.0, 0.0, 0.0);
    const std::vector<unsigned char> plainBirds = renderAt(100.0, 0.0, 0.0);
    effect_.fragmentProgramsOk = 1;
    EXPECT_FALSE(plainDust == renderAt(120.0, 0.0, 0.0)) << "the dust darkens the picture";
    EXPECT_TRUE(plainBirds == renderAt(100.0, 0.0, 0.0)) << "no dust at 100 s; the birds are the same";
}

TEST_F(MainSceneFrame, LeavesMatricesAsFoundWithWideLinesAndNoDepthTest)
{
    glMatrixMode(GL_MODELVIEW);
    GLint depthBefore = 0, depthAfter = 0;
    renderAt(64.0, 0.0, 0.0);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    glLoadIdentity();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    EXPECT_EQ(depthBefore, depthAfter);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 6.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Outlines are 6 pixels wide, thin ones 3, whatever came before: thin, thick,
// thin again in one run of the painter (which changes the width only when it
// must), seen from above; the width the layer found is there afterwards.
TEST_F(MainSceneFrame, ThinOutlinesAreHalfAsWideAsTheOthers)
{
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glLineWidth(6.0f);   // as the main scene sets it for the layer
    // Squares whose lower edges lie at y = 20, 60 and 100 (between pixel rows).
    const auto square = [](float x0, float y0, Vec3 corners[4]) {
        corners[0] = makeVec3(x0, y0, 0);
        corners[1] = makeVec3(x0 + 30, y0, 0);
        corners[2] = makeVec3(x0 + 30, y0 + 20, 0);
        corners[3] = makeVec3(x0, y0 + 20, 0);
    };
    const float edges[] = {20.0f, 60.0f, 100.0f};
    const bool thin[] = {true, false, true};
    paintSheetItems(demoState.renderContext, effect_, [&](SheetPainter& painter) {
        for (int i = 0; i < 3; ++i) {
            Vec3 corners[4];
            square(40, edges[i], corners);
            painter.outline(corners, SheetColour{1, 1, 1}, thin[i]);
        }
    });
    std::vector<unsigned char> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int i = 0; i < 3; ++i) {
        int rows = 0;   // lit rows of column 55 within 8 pixels of the lower edge
        for (int y = static_cast<int>(edges[i]) - 8; y < static_cast<int>(edges[i]) + 8; ++y)
            rows += pixels[(static_cast<size_t>(y) * kSize + 55) * 4] != 0;
        EXPECT_EQ(rows, thin[i] ? 3 : 6) << "edge at y = " << edges[i];
    }
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 6.0f);
}

TEST_F(MainSceneFrame, WritesTheFoldAnglesOfTheFrame)
{
    demoState.foldTurn = 99;
    demoState.foldTwist = 99;
    renderAt(38.0, -7.0, 0.0);   // odd cut 19, g = 1, music off
    EXPECT_DOUBLE_EQ(demoState.foldTurn, 0.5);
    EXPECT_EQ(demoState.foldTwist, 0.0);
}

// Worked out by hand from the generator's formula: seed 1000 + k, 4000
// discarded draws, then spin rate s = 12(2u - 1), shake phase p = 4000u, one
// skipped draw, the two shake draws (x then y) and the tilt draw.
TEST(MainSceneCamera, CutsFollowTheSeededDrawOrder)
{
    struct Case { double t; double eyeX, eyeY, spinDegrees, spinAxisY; };
    const Case cases[] = {
        {1.0, 0.38439699661223764, 0.19441276934742735, 2.378942228461562, 0.260933256019776},      // k 0: s -7.92981, p 592.547
        {7.0, -0.05031250122486828, -0.2691249183037374, 10.055543687246313, 0.22097231971190529},  // k 3: s -4.78835, p 766.015
        {21.0, 0.11721052035335644, 0.29198730430260084, 36.765221106601146, 0.23429059724723045},  // k 2: s -5.83575, p 2041.57
    };
    const FrameInputs silent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const SceneCamera camera = setUpSceneCamera(c.t, 1.0, silent);
        EXPECT_NEAR(camera.eyeX, c.eyeX, 1e-9);
        EXPECT_NEAR(camera.eyeY, c.eyeY, 1e-9);
        EXPECT_NEAR(camera.spinDegrees, c.spinDegrees, 1e-9);
        EXPECT_NEAR(camera.spinAxisY, c.spinAxisY, 1e-9);
    }
}

namespace {

// An effect that is not the show, as large as the show so that a wrong cast
// reads zeros instead of leaving the object.
class OtherEffect : public Effect {
public:
    void setTime(double&) override {}
    void render(double&, PbufferContext&, RenderContext&, FrameInputs&) override {}
    void init(RenderContext&) override {}
    unsigned char room[sizeof(ShowEffect)] = {};
};

}  // namespace

// Both scene callbacks draw only for the show's own effect: another effect (or
// none) leaves the frame as it was.
TEST_F(MainSceneFrame, SceneCallbacksDrawNothingForAnotherEffect)
{
    OtherEffect other;
    for (Effect* current : {static_cast<Effect*>(&other), static_cast<Effect*>(nullptr)}) {
        demoState.currentEffect = current;
        for (void (*callback)(RenderContext&) : {mainSceneCallback, secondSceneCallback}) {
            glViewport(0, 0, kSize, kSize);
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            callback(demoState.renderContext);
            std::vector<unsigned char> pixels(kSize * kSize * 4);
            glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char v) { return v == 255; }))
                << (current ? "another effect" : "no effect");
        }
    }
}
