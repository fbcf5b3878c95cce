// Glyph faces as triangles: the GLU tessellator fills a glyph's flattened
// contours with the nonzero winding rule, as TrueType fills them, so holes
// ("o", "e", "0") stay open and overlapping contours of a real font merge.
//  - Needs no GL context (the GLU tessellator works on the CPU).
//  - Vertices the tessellator makes where contours cross come from the
//    caller's TessellationPool, which lives as long as one font is being built
//    and is then freed in one go.
//  - Output triangles are counter-clockwise seen from +z. A glyph with no
//    contours gives no triangles; a tessellator error gives none and false.
#pragma once
#include <array>
#include <deque>
#include <vector>

#include "platform/font_outlines.h"

struct TessellationPool {
    std::deque<std::array<double, 3>> combined;   // stable addresses while the font is built
};

// Appends x, y pairs, three per triangle, to `triangles`.
bool tessellateGlyph(const GlyphOutline& glyph, TessellationPool& pool, std::vector<float>& triangles);

// Area enclosed by triangles as tessellateGlyph writes them (for checks and tools).
double trianglesArea(const std::vector<float>& triangles);
