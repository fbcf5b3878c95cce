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
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 1);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const double focal = 1.0 / std::tan(22.5 * M_PI / 180.0);
    EXPECT_NEAR(projection[0], focal / 640.0, 1e-6);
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
