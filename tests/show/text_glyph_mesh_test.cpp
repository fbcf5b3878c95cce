#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/font_outlines.h"
#include "show/glyph_mesh.h"
#include "text_fixture.h"

namespace {

// Signed area of the contours, counter-clockwise positive.
double contoursArea(const GlyphOutline& glyph)
{
    double area = 0.0;
    int start = 0;
    for (int end : glyph.contourEnds) {
        for (int i = start; i < end; ++i) {
            const int j = (i + 1 < end) ? i + 1 : start;
            area += 0.5 * (glyph.points[i * 2] * glyph.points[j * 2 + 1] - glyph.points[j * 2] * glyph.points[i * 2 + 1]);
        }
        start = end;
    }
    return area;
}

}  // namespace

// The faces cover exactly the filled area (outer contours minus counters) of
// glyphs with holes, and every printable glyph of four real fonts tessellates,
// overlapping contours included.
TEST(GlyphMesh, FacesCoverTheFilledAreaOfRealFonts)
{
    for (const std::string& font : letterTestFonts()) {
        FontOutlines outlines;
        std::string error;
        ASSERT_TRUE(readFontOutlines(font.c_str(), kFontGlyphCount, FontRequest{}, outlines, error)) << error;
        TessellationPool pool;
        for (int c = '!'; c < kFontGlyphCount; ++c) {
            std::vector<float> triangles;
            EXPECT_TRUE(tessellateGlyph(outlines.glyphs[c], pool, triangles)) << font << " " << char(c);
            EXPECT_GT(trianglesArea(triangles), 0.0) << font << " " << char(c);
        }
        for (char c : std::string("oOe08BagR")) {
            const GlyphOutline& glyph = outlines.glyphs[static_cast<unsigned char>(c)];
            std::vector<float> triangles;
            ASSERT_TRUE(tessellateGlyph(glyph, pool, triangles));
            // Filled area lies right of every contour: clockwise overall.
            const double filled = -contoursArea(glyph);
            EXPECT_GT(filled, 0.0) << font << " " << c;
            EXPECT_NEAR(trianglesArea(triangles), filled, 0.005 * filled) << font << " " << c;
        }
    }
}

// Two overlapping squares (as some fonts draw an accent or a stroke) merge
// into one face; their crossings come from the pool.
TEST(GlyphMesh, OverlappingContoursMergeWithVerticesFromThePool)
{
    GlyphOutline glyph;
    // Clockwise squares (filled on the right): [0,2]x[0,2] and [1,3]x[1,3].
    glyph.points = {0, 0, 0, 2, 2, 2, 2, 0, 1, 1, 1, 3, 3, 3, 3, 1};
    glyph.contourEnds = {4, 8};
    TessellationPool pool;
    std::vector<float> triangles;
    ASSERT_TRUE(tessellateGlyph(glyph, pool, triangles));
    EXPECT_NEAR(trianglesArea(triangles), 7.0, 1e-5);   // 4 + 4 - 1 overlap
    EXPECT_EQ(pool.combined.size(), 2u);                 // the two crossings
    for (size_t i = 0; i + 5 < triangles.size(); i += 6) {   // every triangle counter-clockwise
        const float cross = (triangles[i + 2] - triangles[i]) * (triangles[i + 5] - triangles[i + 1]) -
                            (triangles[i + 4] - triangles[i]) * (triangles[i + 3] - triangles[i + 1]);
        EXPECT_GT(cross, 0.0f);
    }

    std::vector<float> none;
    EXPECT_TRUE(tessellateGlyph(GlyphOutline{}, pool, none));
    EXPECT_TRUE(none.empty());
}
