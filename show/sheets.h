// The folding sheets: thirty squares folded sixteen times along paths spelled
// by the bits of running counters, drawn in two passes.
//  - rotatePoint: p = Rx(a) Ry(b) Rz(c) p about the sheet origin, computed in
//    double and stored back in single precision.
//  - halveAndTurn (even levels): keeps the lower (upper = 0) or upper half and
//    turns the new corners by pi * foldTurn about z.
//  - halveAndTwist (odd levels): keeps the left (right = 0) or right half and
//    twists only its right-hand edge (Q1, Q2) by 3 * pi * foldTwist * foldTurn
//    about y, so with foldTwist 0 the sheet stays flat.
//  - walkSheets: the whole layer as calls on a SheetPainter, with every draw of
//    the shared generator in the layer's fixed order (the painter's fill may
//    draw more: the decorations continue the sheet's stream). Each sheet is
//    reseeded with 30000 + D in both passes, so nothing drawn before matters.
//  - isFilledLevel: pass 0 fills 1 < R < trunc(layerSplit + 5), pass 1 fills
//    trunc(layerSplit + 5) < R < 20; the level equal to the split is filled in
//    neither pass.
//  - drawSheets: the layer in GL (blending on, texturing and depth test off,
//    line width 6 on entry); reads foldTurn and foldTwist from demoState.
#pragma once
#include <cstdint>
#include <functional>

#include "shell/vec_random.h"

struct RenderContext;
class ShowEffect;

constexpr int kSheetCount = 30;
constexpr int kFoldLevels = 16;
constexpr int kSheetPasses = 2;
constexpr int kSheetSeedBase = 30000;
constexpr int kSheetDiscardedDraws = 1000;
constexpr int kDiscLevel = 6;

void rotatePoint(Vec3& p, double a, double b, double c);
void halveAndTurn(int upper, const Vec3 corners[4], Vec3 result[4], double foldTurn);
void halveAndTwist(int right, const Vec3 corners[4], Vec3 result[4], double foldTurn, double foldTwist);

bool isFilledLevel(int pass, int level, double layerSplit);
// Low 32 bits of trunc(10000000000000 * start + rate * t), truncated to 64 bits.
uint32_t sheetCounter(double start, double rate, double t);

struct SheetColour {
    double r = 0.0, g = 0.0, b = 0.0;
};

// Base colour of a filled level before the flicker; green is the boost of an
// even level that kept its upper half (0.7) or 0.
SheetColour filledLevelColour(int level, int sheet, double green, double t);
// (1.03 * sin(80 * u2 + (u1 + 1) * t))^25 + 0.5: the odd power keeps the sign.
double flicker(double u1, double u2, double t);

struct SheetInputs {
    double time = 0.0;
    double layerSplit = -7.0;
    double liftAmount = 0.0;
    double foldTurn = 0.25;
    double foldTwist = 0.0;
};

class SheetPainter {
public:
    // The level's quad (each corner's x and y at the z of corners[0]) and its decorations.
    virtual void filledQuad(int sheet, int level, const Vec3 corners[4], const SheetColour& colour) = 0;
    // Line strip P0 P1 P2 P3 P0 at the z of P0; thin outlines are 3 pixels wide, others 6.
    virtual void outline(const Vec3 corners[4], const SheetColour& colour, bool thin) = 0;
    // The black disc of level 6 around the quad's centre.
    virtual void disc(const Vec3& centre) = 0;

protected:
    ~SheetPainter() = default;
};

void walkSheets(const SheetInputs& inputs, SheetPainter& painter);

void drawSheets(RenderContext& ctx, ShowEffect& effect);

// Runs paint (a walk, or a few items) against the painter drawSheets draws
// the layer with, on the current context; the line width is left as found.
// Drawn straight into a texture (the offscreen context's texture framebuffer)
// with the show's sheet layer program built, the layer is drawn in depth
// order: each item gets a depth by its place in the drawing order, the
// opaque items (fills, outlines, discs) are kept and drawn by kind in a few
// draws at the end with the depth test, the letters are drawn in place at
// their depth, and the adding decorations after all opaque items, where
// their depth shows them; the picture is the one drawn item by item. Items
// that a later fill hides wholly (at the grain of window blocks, see
// occlusion.h) are left out of those draws. Else item by item, as they come.
void paintSheetItems(RenderContext& ctx, ShowEffect& effect, const std::function<void(SheetPainter&)>& paint);
// The sheet layer's program for depth order (0 and a report on stderr when
// it cannot be built); a GL context current.
uint32_t buildSheetLayerProgram();
