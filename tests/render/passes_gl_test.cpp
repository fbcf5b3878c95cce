#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/offscreen.h"
#include "render/passes.h"
#include "render/quads.h"
#include "shell/vec_random.h"
#include "render_fixture.h"

namespace {

struct SceneRecord {
    void* context = nullptr;
    GLint viewport[4] = {};
};
SceneRecord sceneRecord;
float sceneColour[3] = {};

// Fills the viewport with sceneColour and records where it ran.
void flatScene(RenderContext&)
{
    sceneRecord.context = currentGlContext();
    glGetIntegerv(GL_VIEWPORT, sceneRecord.viewport);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3fv(sceneColour);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
}

ViewTriple someView() { return ViewTriple{makeVec3(0, 2, 0), makeVec3(0, 0, 0), makeVec3(0, 0, 1)}; }

void expectPixel(const TextureImage& image, int x, int y, int r, int g, int b, int tolerance = 2)
{
    const unsigned char* p = image.at(x, y);
    EXPECT_NEAR(p[0], r, tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(p[1], g, tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(p[2], b, tolerance) << "at " << x << ", " << y;
}

}  // namespace

TEST_F(RenderFixture, ScenesLandInTheLowerLeftAndCopiesTakeWholeRows)
{
    constexpr int32_t kScene = 0, kMain = 3, kCopy = 5;
    // Making the offscreen surface reset the window's drawing state only.
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    makeGlContextCurrent(pbuffer.pbufferDc, pbuffer.pbufferRc);
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    makeGlContextCurrent(pbuffer.savedWindowDc, pbuffer.savedWindowRc);

    context->createRenderTarget(kScene, 1024, 1024);
    context->createRenderTarget(kMain, 512, 512);
    context->createRenderTarget(kCopy, 1024, 1024);

    sceneColour[0] = 1.0f;   // red screen-sized scene
    renderSceneToTexture(*context, pbuffer, flatScene, 0, someView(), someView(), 800, kScene);
    EXPECT_EQ(sceneRecord.context, pbuffer.pbufferRc);
    EXPECT_EQ(sceneRecord.viewport[2], 800);
    EXPECT_EQ(sceneRecord.viewport[3], 600);
    EXPECT_EQ(currentGlContext(), pbuffer.pbufferRc);   // the pass leaves the offscreen context current
    GLint drawnInto = 0;   // with its own surface bound for the passes after (the scene went straight into kScene)
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawnInto);
    EXPECT_EQ(static_cast<uint32_t>(drawnInto), pbuffer.pbuffer);
    TextureImage scene = readTexture(*context, kScene);
    expectPixel(scene, 0, 0, 255, 0, 0);
    expectPixel(scene, 799, 599, 255, 0, 0);
    expectPixel(scene, 800, 599, 0, 0, 0);
    expectPixel(scene, 799, 600, 0, 0, 0);
    expectPixel(scene, 1023, 1023, 0, 0, 0);

    sceneColour[0] = 0.0f;   // green square scene over the red one
    sceneColour[1] = 1.0f;
    renderSceneToTexture(*context, pbuffer, flatScene, 0, someView(), someView(), 512, kMain);
    EXPECT_EQ(sceneRecord.viewport[2], 512);
    EXPECT_EQ(sceneRecord.viewport[3], 512);
    TextureImage main = readTexture(*context, kMain);
    for (int y = 0; y < 512; y += 73)
        for (int x = 0; x < 512; x += 73) expectPixel(main, x, y, 0, 255, 0);
    expectPixel(main, 511, 511, 0, 255, 0);

    // Offscreen context: green 512 x 512 with a red band in rows 590..599.
    // A copy 800 wide takes 600 rows whatever height it is given.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 512, 512);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 590, 800, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    copyToTexture(context->textureIds[kCopy], 800, 10);
    TextureImage copy = readTexture(*context, kCopy);
    expectPixel(copy, 100, 300, 0, 255, 0);
    expectPixel(copy, 700, 595, 255, 0, 0);
    expectPixel(copy, 700, 600, 0, 0, 0);
    expectPixel(copy, 900, 100, 0, 0, 0);
}

TEST_F(RenderFixture, BlurWithFullMixReplacesTheTargetBySource)
{
    constexpr int32_t kSource = 1, kTarget = 2;
    makeFilledTarget(kTarget, 128, 200, 200, 200);
    makeFilledTarget(kSource, 128, 0, 0, 255);
    std::vector<unsigned char> red(64 * 128 * 3, 0);   // left half red, right half blue
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 128, GL_RGB, GL_UNSIGNED_BYTE, red.data());

    context->sourceSize = 512;
    blurPass(*context, pbuffer, kSource, kTarget, 128, 1.0, 0, 7);   // slot 7: no program loaded
    TextureImage target = readTexture(*context, kTarget);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            if (x >= 62 && x <= 65) continue;   // the seam is resampled
            const int red = x < 64 ? 255 : 0;
            expectPixel(target, x, y, red, 0, 255 - red);
            if (::testing::Test::HasFailure()) return;
        }
}

TEST_F(RenderFixture, FeedbackKeepsAShrunkTrailAndItsOwnClearColour)
{
    constexpr int32_t kBlack = 1, kTrail = 2, kRed = 3, kBlend = 4;
    makeFilledTarget(kBlack, 128, 0, 0, 0);
    makeFilledTarget(kRed, 128, 255, 0, 0);
    makeFilledTarget(kBlend, 128, 0, 0, 0);
    makeFilledTarget(kTrail, 128, 0, 0, 0);
    std::vector<unsigned char> white(32 * 128 * 3, 255);   // left quarter white
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 128, GL_RGB, GL_UNSIGNED_BYTE, white.data());
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);   // the window's

    context->sourceSize = 512;
    feedbackPass(*context, pbuffer, kRed, kBlend, 128, 0.25);
    expectPixel(readTexture(*context, kBlend), 64, 64, 64, 0, 0, 3);   // a quarter of the source

    // With mix 0 each pass only redraws the old content about 1.4 % smaller,
    // inside a border of the (white) clear colour.
    for (int pass = 0; pass < 20; ++pass) feedbackPass(*context, pbuffer, kBlack, kTrail, 128, 0.0);
    TextureImage trail = readTexture(*context, kTrail);
    // (each redraw resamples, so the edges soften a little)
    expectPixel(trail, 36, 64, 255, 255, 255, 24);   // the white edge moved from 32 to about 40
    expectPixel(trail, 64, 64, 0, 0, 0, 8);
    expectPixel(trail, 100, 64, 0, 0, 0, 8);
    expectPixel(trail, 127, 64, 255, 255, 255, 24);   // the border trail of the clear colour

    // offscreen context: clears to white from now on
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(500, 500, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[2], 255);

    // window context: its clear colour is its own, and the window view is set
    context->activateWindowView(pbuffer);
    EXPECT_EQ(currentGlContext(), gl.context);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.2f);
    EXPECT_FLOAT_EQ(clear[2], 0.4f);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[5], 1.0 / std::tan(37.5 * M_PI / 180.0), 1e-5);   // 75 degrees
    EXPECT_FLOAT_EQ(projection[0], projection[5]);                           // aspect 1
}

namespace {
// A film texture that shows any shift or turn: a bright quarter and a dim strip.
void makePatternFilm(RenderContext& context)
{
    constexpr int kSize = 64;
    context.createRenderTarget(kFilmTextureSlot, kSize, kSize);
    std::vector<unsigned char> texels(kSize * kSize * 3, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            unsigned char* t = &texels[(y * kSize + x) * 3];
            if (x < kSize / 2 && y < kSize / 2) t[0] = t[1] = t[2] = 250;
            else if (x >= kSize - 8) t[0] = 120;
        }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
}

std::vector<unsigned char> readWindowPixels()
{
    std::vector<unsigned char> pixels(800 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
}  // namespace

// The grain is placed by three draws after the caller's seed: the view shifts by
// (u1 - 0.5) * 0.1 and (u2 - 0.5) * 0.1, the tiled square turns by u3 * 360
// degrees. The draws for the main scene's seed at t = 100 (1410065408) were
// worked out by hand from the generator's formula; the overlay must land
// exactly where a square placed with them lands.
TEST_F(RenderFixture, FilmGrainSitsWhereTheThreeSeededDrawsPutIt)
{
    makePatternFilm(*context);
    context->activateWindowView(pbuffer);
    glViewport(0, 0, 800, 600);
    const double amount = 1.0, sizeOffset = 0.18;

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    seedRandom(1410065408u);
    drawFilmOverlay(100.0, amount, sizeOffset, *context);
    const std::vector<unsigned char> overlay = readWindowPixels();

    glClear(GL_COLOR_BUFFER_BIT);   // the overlay left its texture, blending and colour set
    const double jitterX = 0.019197668385876034, jitterY = 0.01812341685232093, angle = 92.51869258705406;
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(jitterX, jitterY, 3.2, jitterX, jitterY, 0.0, 0.0, 1.0, 0.0);
    drawTiledBillboard(angle, sizeOffset + 3.5, sizeOffset + 3.5);
    glPopMatrix();
    const std::vector<unsigned char> expected = readWindowPixels();

    EXPECT_GT(*std::max_element(overlay.begin(), overlay.end()), 200);   // the grain was drawn at full strength
    size_t different = 0;
    for (size_t i = 0; i < overlay.size(); ++i) different += std::abs(overlay[i] - expected[i]) > 2;
    EXPECT_EQ(different, 0u);
}

namespace {
// A white triangle with a slanted edge (NDC) and five slanted wide lines, on black.
void slantedScene(RenderContext&)
{
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.9f, -0.9f);
    glVertex2f(0.0f, -0.9f);
    glVertex2f(-0.9f, 0.85f);
    glEnd();
    glLineWidth(sceneLineWidth(3.0f));
    glBegin(GL_LINES);
    for (int i = 0; i < 5; ++i) {
        glVertex2f(0.1f + 0.1f * i, -0.8f);
        glVertex2f(0.35f + 0.1f * i, 0.9f);
    }
    glEnd();
    glLineWidth(1.0f);
}

struct EdgeFigures {
    long inBetween = 0;   // pixels neither black nor white: the edge's shades
    double area = 0.0;    // the whole image's brightness, in pixels of white
};

// The scene of `size` through the pass with the scene passes supersampled by `factor`.
EdgeFigures drawnEdges(int factor, int32_t size)
{
    HeadlessGl gl;
    EdgeFigures figures;
    if (!openHeadlessGl(64, 64, gl)) return figures;
    setSceneSupersample(factor);
    auto context = std::make_unique<RenderContext>();
    PbufferContext pbuffer;
    pbuffer.createOffscreenBuffer();
    constexpr int32_t kTarget = 3;
    context->createRenderTarget(kTarget, size == 800 ? 1024 : size, size == 800 ? 1024 : size);
    renderSceneToTexture(*context, pbuffer, slantedScene, 0, someView(), someView(), size, kTarget);
    const TextureImage image = readTexture(*context, kTarget);
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        const int v = image.rgb[i];
        figures.inBetween += v > 8 && v < 247;
        figures.area += v / 255.0;
    }
    setSceneSupersample(1);
    closeHeadlessGl(gl);
    return figures;
}
}  // namespace

// Supersampled scene passes: the slanted edges that a plain pass draws as
// stair steps (every pixel black or white) get the shades of their coverage,
// the more the larger the factor, and the drawn area (wide line included)
// stays what it was.
TEST(SceneSupersample, SlantedEdgesGetShadesAndKeepTheirArea)
{
    for (int32_t size : {512, 800}) {
        SCOPED_TRACE(size);
        const EdgeFigures plain = drawnEdges(1, size), twice = drawnEdges(2, size), four = drawnEdges(4, size);
        ASSERT_GT(plain.area, 1000.0) << "nothing drawn";
        EXPECT_LT(plain.inBetween, 20) << "a plain pass already smooths";
        EXPECT_GT(twice.inBetween, size) << "no shades along the edges";
        EXPECT_GT(four.inBetween, twice.inBetween);
        EXPECT_NEAR(twice.area, plain.area, plain.area * 0.02);
        EXPECT_NEAR(four.area, plain.area, plain.area * 0.02);
    }
}
