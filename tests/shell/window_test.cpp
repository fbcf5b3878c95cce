#include <gtest/gtest.h>

#include <cmath>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "shell/window.h"

TEST(ResizeView, ZeroHeightIsTakenAsOne)
{
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(64, 64, gl));
    resizeView(640, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 1);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const double focal = 1.0 / std::tan(22.5 * M_PI / 180.0);
    ASSERT_GT(viewport[2], 0);
    EXPECT_NEAR(projection[0], focal * viewport[3] / viewport[2], 1e-5);   // the picture's own aspect, finite
    EXPECT_NEAR(projection[5], focal, 1e-5);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    resizeView(800, 600);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[0], focal * 600.0 / 800.0, 1e-5);
    // near 0.1, far 100
    EXPECT_NEAR(projection[10], -(100.0 + 0.1) / (100.0 - 0.1), 1e-5);
    closeHeadlessGl(gl);
}

// The show is composed for 800 x 600: any client area shows it in the largest
// 4:3 area, centred, with the same 4:3 projection (the clear leaves the bars black).
TEST(ResizeView, PictureKeepsFourToThreeCentredInAnyClientArea)
{
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(64, 64, gl));
    struct Case { int width, height, x, y, w, h; };
    const Case cases[] = {
        {800, 600, 0, 0, 800, 600},       // the show's own size: the whole client area
        {1280, 1024, 0, 32, 1280, 960},   // 5:4 desktop: black rows above and below
        {1280, 720, 160, 0, 960, 720},    // 16:9: black columns left and right
    };
    const double focal = 1.0 / std::tan(22.5 * M_PI / 180.0);
    for (const Case& c : cases) {
        resizeView(c.width, c.height);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], c.x) << c.width << "x" << c.height;
        EXPECT_EQ(viewport[1], c.y) << c.width << "x" << c.height;
        EXPECT_EQ(viewport[2], c.w) << c.width << "x" << c.height;
        EXPECT_EQ(viewport[3], c.h) << c.width << "x" << c.height;
        GLfloat projection[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        EXPECT_NEAR(projection[0], focal * 600.0 / 800.0, 1e-5) << c.width << "x" << c.height;
    }
    closeHeadlessGl(gl);
}
