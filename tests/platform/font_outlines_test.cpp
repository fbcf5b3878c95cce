#include <gtest/gtest.h>

#include <string>

#include "platform/font_outlines.h"

namespace {

const std::string kShowFont = std::string(TOLMIRE_BINARY_DIR) + "/data/meshes/Acknowledge_TT_BRK.ttf";
const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
const char* const kCubicFont = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";

FontOutlines readOrFail(const std::string& path, const FontRequest& request = FontRequest{})
{
    FontOutlines outlines;
    std::string error;
    EXPECT_TRUE(readFontOutlines(path.c_str(), 123, request, outlines, error)) << error;
    return outlines;
}

}  // namespace

// Em height 1.0, a blank that advances, two contours for an "o", and nothing
// for a character the font does not map.
TEST(FontOutlines, GlyphsComeInEmUnits)
{
    for (const std::string& path : {kShowFont, std::string(kTrueTypeFont), std::string(kCubicFont)}) {
        const FontOutlines font = readOrFail(path);
        ASSERT_EQ(font.glyphs.size(), 123u);
        const GlyphOutline& h = font.glyphs['H'];
        EXPECT_GT(h.maxY - h.minY, 0.6f) << path;   // cap height, as a share of the em
        EXPECT_LT(h.maxY - h.minY, 0.8f) << path;
        EXPECT_NEAR(h.minY, 0.0f, 0.01f) << path;   // standing on the baseline
        EXPECT_TRUE(font.glyphs[' '].loaded);
        EXPECT_TRUE(font.glyphs[' '].contourEnds.empty());
        EXPECT_GT(font.glyphs[' '].advance, 0.1f) << path;
        EXPECT_EQ(font.glyphs['o'].contourEnds.size(), 2u) << path;
        EXPECT_FALSE(font.glyphs[1].loaded) << path;   // a control character
        EXPECT_FLOAT_EQ(font.glyphs[1].advance, static_cast<float>(0.5 * font.xScale)) << path;
    }
}

// The width asked for narrows or widens x (and the advances) against the
// font's own average width; the height stays.
TEST(FontOutlines, RequestedWidthScalesXOnly)
{
    EXPECT_DOUBLE_EQ(requestWidthFactor(FontRequest{-24, 12, 0.05}, 1000, 2000), 1.0);
    EXPECT_NEAR(requestWidthFactor(FontRequest{24, 12, 0.05}, 1200, 2000), 0.5 / 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(requestWidthFactor(FontRequest{24, 12, 0.05}, 0, 2000), 1.0);   // no average given

    const FontOutlines normal = readOrFail(kShowFont, FontRequest{24, 12, 0.05});
    const FontOutlines narrow = readOrFail(kShowFont, FontRequest{24, 6, 0.05});
    EXPECT_NEAR(narrow.xScale, 0.5 * normal.xScale, 1e-9);
    const GlyphOutline& a = normal.glyphs['H'];
    const GlyphOutline& b = narrow.glyphs['H'];
    EXPECT_NEAR(b.maxX - b.minX, 0.5f * (a.maxX - a.minX), 1e-4f);
    EXPECT_NEAR(b.advance, 0.5f * a.advance, 1e-4f);
    EXPECT_FLOAT_EQ(b.maxY - b.minY, a.maxY - a.minY);
}

// 1/20 em is a coarse flattening: fewer points than a fine one, yet
// every curve still keeps a shape (quadratic and cubic outlines alike).
TEST(FontOutlines, CurvesAreFlattenedCoarsely)
{
    for (const std::string& path : {kShowFont, std::string(kCubicFont)}) {
        const GlyphOutline coarse = readOrFail(path, FontRequest{24, 12, 0.05}).glyphs['o'];
        const GlyphOutline fine = readOrFail(path, FontRequest{24, 12, 0.0005}).glyphs['o'];
        EXPECT_LT(coarse.points.size() * 2, fine.points.size()) << path;
        EXPECT_GE(coarse.contourEnds[0], 6) << path;
        EXPECT_NEAR(coarse.maxY, fine.maxY, 0.05f) << path;
    }
}

TEST(FontOutlines, MissingFileOrNotAFontSaysWhich)
{
    const std::string missing = std::string(TOLMIRE_BINARY_DIR) + "/no/such/font.ttf";
    const std::string notAFont = std::string(TOLMIRE_SOURCE_DIR) + "/CMakeLists.txt";
    for (const std::string& path : {missing, notAFont}) {
        FontOutlines outlines;
        std::string error;
        EXPECT_FALSE(readFontOutlines(path.c_str(), 123, FontRequest{}, outlines, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(outlines.glyphs.empty());
    }
}
