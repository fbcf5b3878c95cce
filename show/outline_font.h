// The outline font: solid letters as display lists, made once when the window
// is created (createOutlineFont reads "meshes/Acknowledge_TT_BRK.ttf" from the
// working folder).
//  - 256 consecutive lists from fontListBase; lists 0 .. 122 draw character c
//    with the em 1.0 high, its front face at z = 0 and its back face 0.1
//    towards -z, side walls between them (all with normals), and end by moving
//    the pen by the glyph's advance (glyphMetrics[c].gmfCellIncX).
//  - Lists kOpaqueLetterLists + c draw the same letter without its back face:
//    enough for a letter drawn in one colour, opaque and with no culling or
//    lighting, since every line of sight through the back face also crosses
//    the front face or a wall (a straight line crosses a flat face once), so
//    the back face adds no pixel. Lists 123 .. 127 and 251 and up are never called.
//  - The letters are narrowed as a 24-high, 12-wide font request asks, and
//    their curves are flattened coarsely (to within 100/2048 em).
//  - A missing or unreadable font file is reported once on stderr with its
//    path; the lists then draw nothing and advance by half an em, so text
//    layout still works. A character the font lacks behaves the same way.
//  - Needs a current GL context; a rebuild on the same RenderContext first
//    deletes the lists it made before.
#pragma once
#include <cstddef>

struct RenderContext;

constexpr const char* kOutlineFontFile = "meshes/Acknowledge_TT_BRK.ttf";
constexpr int kFontListCount = 256;
constexpr int kFontGlyphCount = 123;   // character codes 0 .. 122 ("z") have lists
constexpr int kOpaqueLetterLists = 128;   // offset of the lists without back faces
constexpr float kLetterDepth = 0.1f;

struct OutlineFontReport {
    bool fontRead = false;          // the file was a readable outline font
    int glyphsWithFaces = 0;        // lists that draw something
    size_t triangles = 0;           // front-face triangles over all glyphs
    size_t combinedVertices = 0;    // vertices the tessellator made where contours cross
    int tessellationFailures = 0;   // glyphs left empty because the tessellator refused them
};

OutlineFontReport buildOutlineFont(RenderContext& ctx, const char* path);
