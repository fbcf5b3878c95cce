// Glyph outlines of a TrueType (or OpenType) font file, read with FreeType and
// flattened into closed polygons, ready for the outline font's display lists.
//  - Units: the em is 1.0 high; x is additionally multiplied by the request's
//    width factor (requested width / height relative to the font's own average
//    character width, so 12 for 24 narrows a font whose average is wider than
//    half an em). Advances are scaled alike.
//  - Curves are flattened so no chord strays further from the true curve than
//    the request's deviation, in em units (coarse on purpose: the show asks
//    for 100 units of a 2048-unit em, about 1/20 of an em, whatever grid the
//    font itself is drawn on). A deviation of 0 or less means 1/2048 em.
//  - Every contour is handed out with the filled area on the right of its
//    direction of travel (outer contours clockwise, holes counter-clockwise),
//    whatever the font's own convention; repeated points and contours of
//    fewer than three points are dropped.
//  - A missing file or one that is not a font: readFontOutlines returns false
//    and says why in `error` (the path included). So does a FIFO, a device or
//    a folder in its place, or a file larger than kMaxFontFileBytes. A character the font does
//    not map, or a glyph that cannot be loaded, comes back with no contours,
//    `loaded` false and the width factor times half an em as its advance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The largest font file read (the show's is below 1 MB; large CJK fonts are about 20 MB).
constexpr int64_t kMaxFontFileBytes = int64_t(64) << 20;

struct FontRequest {
    int height = 24;                      // em height the letters' proportions are asked for
    int width = 12;                       // average character width asked for at that height
    double deviation = 100.0 / 2048.0;    // largest chordal deviation, em units
};

struct GlyphOutline {
    std::vector<float> points;        // x, y pairs, em units
    std::vector<int> contourEnds;     // one past the last point of each contour (point index)
    float advance = 0.0f;             // pen advance, em units
    float minX = 0.0f, minY = 0.0f;   // bounding box of the points (zero when empty)
    float maxX = 0.0f, maxY = 0.0f;
    bool loaded = false;              // the font has this character and it loaded
};

struct FontOutlines {
    std::vector<GlyphOutline> glyphs;   // glyphs[c] for c = 0 .. count - 1
    double xScale = 1.0;                // the width factor applied to x and the advances
    int unitsPerEm = 0;
};

// Reads character codes 0 .. count - 1 of the font at `path`.
bool readFontOutlines(const char* path, int count, const FontRequest& request, FontOutlines& fontOut,
                      std::string& error);

// Width factor of a request for a font whose average character width is
// averageWidth design units over an em of unitsPerEm: (width / height) /
// (averageWidth / unitsPerEm). 1 when the font gives no average width.
double requestWidthFactor(const FontRequest& request, double averageWidth, int unitsPerEm);
