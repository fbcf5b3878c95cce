/*
 * Checks the drawn squares and the film overlay against a real OpenGL context, which the fixture
 * supplies along with the render context. The squares are first captured in feedback mode under a
 * tilted modelview, so that window positions and texture coordinates can be compared with exact
 * numbers; one billboard is then drawn normally to check the matrix it leaves and its pixels. The
 * overlay test installs its own small texture and reads back colour, pixel and modelview. GL state
 * carries over between steps, so the view is set again after a draw that changes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "render/passes.h"
#include "render/quads.h"
#include "render_fixture.h"

namespace {

struct FeedbackVertex {
    float x, y, u, v;
};

// Window position and texture coordinate of every vertex the draw produces.
template <typename Draw>
std::vector<FeedbackVertex> captureVertices(Draw draw)
{
    static GLfloat buffer[1024];
    // The buffer must be registered before feedback mode is entered; a four-cornered polygon takes
    // 2 + 4 * 11 = 46 floats of it.
    glFeedbackBuffer(1024, GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    // A draw may leave the modelview changed; without the push and pop the next case would start
    // from that matrix.
    glPushMatrix();
    draw();
    glPopMatrix();
    // Returns the number of floats written, or a negative value on overflow, which skips the loop
    // and gives an empty result.
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<FeedbackVertex> vertices;
    for (GLint i = 0; i < count;) {
        if (buffer[i] != GL_POLYGON_TOKEN) { ++i; continue; }   // only polygons are expected
        const int n = static_cast<int>(buffer[i + 1]);
        i += 2;
        for (int k = 0; k < n; ++k, i += 11)   // x y z, r g b a, s t r q
            vertices.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8]});
    }
    return vertices;
}

// Accepts a match at any index, so neither the starting corner nor a split into triangles matters.
bool hasVertex(const std::vector<FeedbackVertex>& vertices, FeedbackVertex wanted)
{
    for (const FeedbackVertex& v : vertices)
        if (std::fabs(v.x - wanted.x) < 0.05f && std::fabs(v.y - wanted.y) < 0.05f &&
            std::fabs(v.u - wanted.u) < 1e-5f && std::fabs(v.v - wanted.v) < 1e-5f)
            return true;
    return false;
}

// Window context: 100 pixels per unit, origin at (400, 300); the modelview
// holds a translation by (1, 0.5) with a rotation and a scale that the
// squares must drop.
void setTiltedView()
{
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 0.5f, 0.0f);
    glRotatef(40.0f, 1.0f, 1.0f, 0.0f);
    glScalef(3.0f, 2.0f, 5.0f);
}

}  // namespace

TEST_F(RenderFixture, SquaresFaceTheViewerUnscaledWithTheirTextureExtent)
{
    setTiltedView();
    const double zero = 0.0, quarterTurn = 90.0, half = 0.5, quarter = 0.25, one = 1.0, two = 2.0;
    struct Case {
        const char* what;
        std::function<void()> draw;
        FeedbackVertex lowerLeft;   // the vertex drawn at (-1, -1), with texture (0, 0)
        float u, v;                 // texture coordinate at the corner (1, 1)
        // Only x and y count here: the check takes the texture coordinate from u and v above.
        FeedbackVertex upperRight;
    };
    // The kept translation puts the centre at pixel (500, 350); half sizes 0.5 and 0.25 reach 50
    // and 25 pixels from it, hence (450, 325) to (550, 375).
    const Case cases[] = {
        {"billboard", [&] { drawBillboard(zero, half, quarter); }, {450, 325, 0, 0}, 1, 1, {550, 375, 0, 0}},
        {"tiled", [&] { drawTiledBillboard(zero, one, one); }, {400, 250, 0, 0}, 2, 2, {600, 450, 0, 0}},
        {"screen 639", [&] { drawScreenQuad(639, zero, one, one); }, {400, 250, 0, 0}, 1, 1, {600, 450, 0, 0}},
        {"screen 640", [&] { drawScreenQuad(640, zero, one, one); }, {400, 250, 0, 0}, 0.78125f, 0.5859375f,
         {600, 450, 0, 0}},
        {"screen 800", [&] { drawScreenQuad(800, zero, one, one); }, {400, 250, 0, 0}, 0.78125f, 0.5859375f,
         {600, 450, 0, 0}},
        {"plain", [&] { drawPlainBillboard(half, half); }, {450, 300, 0, 0}, 1, 1, {550, 400, 0, 0}},
        // turned first, then stretched: (-1, -1) turns to (1, -1) and stretches to (2, -1)
        {"turned", [&] { drawBillboard(quarterTurn, two, one); }, {700, 250, 0, 0}, 1, 1, {300, 450, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<FeedbackVertex> vertices = captureVertices(c.draw);
        EXPECT_TRUE(hasVertex(vertices, c.lowerLeft)) << c.what;
        EXPECT_TRUE(hasVertex(vertices, {c.upperRight.x, c.upperRight.y, c.u, c.v})) << c.what;
    }

    // The changed modelview stays: translation kept, then scale and turn.
    drawBillboard(zero, half, quarter);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Stored column by column: the translation sits in elements 12 and 13, and the zero third
    // column flattens z.
    const float expected[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 1, 0.5f, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;

    // and it draws there: white inside the 100 x 50 square, black outside
    setTiltedView();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawBillboard(zero, half, quarter);
    unsigned char inside[4] = {}, outside[4] = {};
    // The right edge is at x = 550, so the two samples lie 5 pixels either side of it.
    glReadPixels(545, 370, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    glReadPixels(555, 370, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(outside[0], 0);
}

TEST_F(RenderFixture, FilmOverlayAlphaIsClampedToZeroToOne)
{
    GLuint& film = context->textureIds[kFilmTextureSlot];
    glGenTextures(1, &film);
    glBindTexture(GL_TEXTURE_2D, film);
    const unsigned char grey[4 * 3] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    // A row is 6 bytes; the default alignment of 4 would step 8 and read past the array.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, grey);
    // The default minifying filter needs mipmaps, and with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Over black the grey 100 is scaled by the clamped alpha: 0.5 gives 50.
    struct Case { double amount; float alpha; int level; };
    for (Case c : {Case{2.0, 1.0f, 100}, Case{0.5, 0.5f, 50}, Case{-1.0, 0.0f, 0}}) {
        context->activateWindowView(pbuffer);
        glViewport(0, 0, 800, 600);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const double sizeOffset = 0.18;
        seedRandom(1234);
        drawFilmOverlay(0.0, c.amount, sizeOffset, *context);
        GLfloat colour[4];
        // GL keeps the current colour unclamped, so an alpha of 2 passed to it would show up here.
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[3], c.alpha) << c.amount;
        unsigned char pixel[4] = {};
        glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_NEAR(pixel[0], c.level, 1) << c.amount;
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_FLOAT_EQ(m[12], 0.0f);   // the overlay's camera is popped again
        EXPECT_FLOAT_EQ(m[14], 0.0f);
    }
}
