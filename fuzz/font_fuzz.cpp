// Font files: FreeType reading every character the show uses, the outlines
// flattened at the show's request, then every glyph filled by the tessellator,
// as the outline font is made (without GL).
#include <cmath>

#include "fuzz/fuzz_file.h"
#include "platform/font_outlines.h"
#include "show/glyph_mesh.h"
#include "show/outline_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FontOutlines outlines;
    std::string error;
    if (!readFontOutlines(writeFuzzFile(data, size), kFontGlyphCount, FontRequest{}, outlines, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (outlines.glyphs.size() != static_cast<size_t>(kFontGlyphCount)) __builtin_trap();
    TessellationPool pool;
    std::vector<float> triangles;
    for (const GlyphOutline& glyph : outlines.glyphs) {
        if (!glyph.contourEnds.empty() && static_cast<size_t>(glyph.contourEnds.back()) * 2 != glyph.points.size())
            __builtin_trap();
        if (!std::isfinite(glyph.advance)) __builtin_trap();
        triangles.clear();
        if (tessellateGlyph(glyph, pool, triangles) && triangles.size() % 6 != 0) __builtin_trap();
    }
    return 0;
}
