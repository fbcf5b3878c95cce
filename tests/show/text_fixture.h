// Shared set-up of the letter tests: a headless window context with an
// orthographic view, the show's font (or another) made into display lists,
// pixel read-back and counting of the shared generator's draws.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "render/render_context.h"
#include "shell/vec_random.h"
#include "show/outline_font.h"

inline std::string showFontPath() { return std::string(TOLMIRE_BINARY_DIR) + "/data/meshes/Acknowledge_TT_BRK.ttf"; }

// Fonts from Debian packages (fonts-dejavu-core, fonts-liberation, fonts-urw-base35)
// beside the show's own: two TrueType and one with cubic (PostScript) outlines.
inline std::vector<std::string> letterTestFonts()
{
    return {showFontPath(), "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
            "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
            "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf"};
}

// Number of generator steps between two states (up to a limit; -1 beyond it).
inline int drawsBetween(uint32_t before, uint32_t after, int limit = 100000)
{
    seedRandom(before);
    for (int n = 0; n <= limit; ++n) {
        if (randomState() == after) return n;
        nextRandom();
    }
    return -1;
}

struct LetterFixture : ::testing::Test {
    static constexpr int kSize = 256;
    HeadlessGl gl;
    std::unique_ptr<RenderContext> ctx = std::make_unique<RenderContext>();

    void SetUp() override { ASSERT_TRUE(openHeadlessGl(kSize, kSize, gl)); }
    void TearDown() override { closeHeadlessGl(gl); }

    OutlineFontReport makeFont(const std::string& path = showFontPath())
    {
        return buildOutlineFont(*ctx, path.c_str());
    }

    // Black frame, white colour, x and y from -halfWidth to halfWidth, nothing depth-tested.
    void beginFrame(double halfWidth)
    {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-halfWidth, halfWidth, -halfWidth, halfWidth, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glColor3f(1, 1, 1);
    }

    // The same frame seen through a 60-degree perspective from the origin.
    void beginPerspectiveFrame()
    {
        beginFrame(2.0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, 1.0, 0.1, 50.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    static std::vector<unsigned char> readFrame()
    {
        std::vector<unsigned char> rgb(static_cast<size_t>(kSize) * kSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }
    static int litPixels(const std::vector<unsigned char>& rgb)
    {
        int lit = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
        return lit;
    }
    static bool lit(const std::vector<unsigned char>& rgb, int x, int y)
    {
        const size_t i = (static_cast<size_t>(y) * kSize + x) * 3;
        return (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0;
    }
    static std::vector<double> modelview()
    {
        std::vector<double> m(16);
        glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
        return m;
    }
};
