// The outline font's display lists (see outline_font.h). The window's GL
// context (or a test's) is current; the lists are shared with the offscreen one.
#include "show/outline_font.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/data_location.h"
#include "platform/font_outlines.h"
#include "render/gl.h"
#include "render/render_context.h"
#include "show/glyph_mesh.h"

namespace {

// What the font request asks for: 24 high, 12 wide, flattened to within 100
// units of a 2048-unit em (measured on the usual TrueType grid, so a font drawn
// on a 1000-unit grid is not flattened twice as coarsely).
FontRequest showFontRequest()
{
    FontRequest request;
    request.height = 24;
    request.width = 12;
    request.deviation = 100.0 / 2048.0;
    return request;
}

enum class Faces { FrontAndBack, FrontOnly };

void drawFaces(const std::vector<float>& triangles, Faces faces)
{
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, 1.0f);   // front face at z = 0
    for (size_t i = 0; i + 1 < triangles.size(); i += 2) glVertex3f(triangles[i], triangles[i + 1], 0.0f);
    glNormal3f(0.0f, 0.0f, -1.0f);   // back face, wound the other way
    for (size_t i = 0; faces == Faces::FrontAndBack && i + 5 < triangles.size(); i += 6) {
        glVertex3f(triangles[i], triangles[i + 1], -kLetterDepth);
        glVertex3f(triangles[i + 4], triangles[i + 5], -kLetterDepth);
        glVertex3f(triangles[i + 2], triangles[i + 3], -kLetterDepth);
    }
    glEnd();
}

// One quad per contour edge; the filled area lies right of each edge, so the
// outward normal is the edge direction turned left.
void drawWalls(const GlyphOutline& glyph)
{
    glBegin(GL_QUADS);
    int start = 0;
    for (int end : glyph.contourEnds) {
        for (int i = start; i < end; ++i) {
            const int j = (i + 1 < end) ? i + 1 : start;
            const float ax = glyph.points[i * 2], ay = glyph.points[i * 2 + 1];
            const float bx = glyph.points[j * 2], by = glyph.points[j * 2 + 1];
            const float dx = bx - ax, dy = by - ay;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length <= 0.0f) continue;
            glNormal3f(-dy / length, dx / length, 0.0f);
            glVertex3f(ax, ay, 0.0f);
            glVertex3f(bx, by, 0.0f);
            glVertex3f(bx, by, -kLetterDepth);
            glVertex3f(ax, ay, -kLetterDepth);
        }
        start = end;
    }
    glEnd();
}

void compileGlyphList(uint32_t list, const GlyphOutline& glyph, const std::vector<float>& triangles, Faces faces)
{
    glNewList(list, GL_COMPILE);
    if (!triangles.empty()) {
        drawFaces(triangles, faces);
        drawWalls(glyph);
    }
    glTranslatef(glyph.advance, 0.0f, 0.0f);
    glEndList();
}

GlyphMetrics metricsOf(const GlyphOutline& glyph)
{
    GlyphMetrics metrics;
    metrics.gmfBlackBoxX = glyph.maxX - glyph.minX;
    metrics.gmfBlackBoxY = glyph.maxY - glyph.minY;
    metrics.gmfptGlyphOriginX = glyph.minX;
    metrics.gmfptGlyphOriginY = glyph.maxY;
    metrics.gmfCellIncX = glyph.advance;
    metrics.gmfCellIncY = 0.0f;
    return metrics;
}

// Empty glyphs that still advance, for a font that could not be read.
FontOutlines fallbackOutlines(const FontRequest& request)
{
    FontOutlines outlines;
    GlyphOutline blank;
    blank.advance = static_cast<float>(request.width) / request.height;
    outlines.glyphs.assign(kFontGlyphCount, blank);
    return outlines;
}

}  // namespace

OutlineFontReport buildOutlineFont(RenderContext& ctx, const char* path)
{
    OutlineFontReport report;
    const FontRequest request = showFontRequest();
    FontOutlines outlines;
    std::string error;
    report.fontRead = readFontOutlines(path, kFontGlyphCount, request, outlines, error);
    if (!report.fontRead) {
        std::fprintf(stderr, "Outline font: %s; the show goes on without letters.\n", error.c_str());
        outlines = fallbackOutlines(request);
    }

    if (ctx.fontListBase != 0) glDeleteLists(ctx.fontListBase, kFontListCount);
    ctx.fontListBase = glGenLists(kFontListCount);
    for (GlyphMetrics& metrics : ctx.glyphMetrics) metrics = GlyphMetrics{};
    if (ctx.fontListBase == 0) {
        std::fprintf(stderr, "Outline font: no display lists available; the show goes on without letters.\n");
        return report;
    }

    TessellationPool pool;   // vertices made where contours cross, for this font only
    std::vector<float> triangles;
    for (int c = 0; c < kFontGlyphCount; ++c) {
        const GlyphOutline& glyph = outlines.glyphs[c];
        triangles.clear();
        if (!tessellateGlyph(glyph, pool, triangles)) ++report.tessellationFailures;
        if (!triangles.empty()) ++report.glyphsWithFaces;
        report.triangles += triangles.size() / 6;
        compileGlyphList(ctx.fontListBase + c, glyph, triangles, Faces::FrontAndBack);
        compileGlyphList(ctx.fontListBase + kOpaqueLetterLists + c, glyph, triangles, Faces::FrontOnly);
        ctx.glyphMetrics[c] = metricsOf(glyph);
    }
    report.combinedVertices = pool.combined.size();
    return report;
}

void RenderContext::createOutlineFont() { buildOutlineFont(*this, dataPath(kOutlineFontFile).c_str()); }
