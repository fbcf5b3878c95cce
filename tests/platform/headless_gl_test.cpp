#include <gtest/gtest.h>

#include "platform/headless_gl.h"
#include "render/gl.h"

// The headless context clears and reads back pixels, and offers what the show needs.
TEST(HeadlessGl, ClearsAndReadsBack)
{
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(64, 64, gl));
    glViewport(0, 0, 64, 64);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(extensions, nullptr);
    EXPECT_NE(std::string(extensions).find("fragment_program"), std::string::npos);
    closeHeadlessGl(gl);
}
