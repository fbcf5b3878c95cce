// Camera-facing squares. Each replaces the rotation/scale part of the current
// modelview by the identity (keeping the translation), scales by (sx, sy, 0),
// turns by angle degrees about the view axis (not drawPlainBillboard) and draws
// one quad (-1,-1)..(1,1) with texture extent (u, v). The changed modelview is
// left in place; no texture or other state is touched.
#pragma once
#include <cstdint>

void drawBillboard(const double& angle, const double& sx, const double& sy);
void drawTiledBillboard(const double& angle, const double& sx, const double& sy);   // extent (2, 2)
// Extent (0.78125, 0.5859375) when sourceSize >= 640 (an 800 x 600 image in a 1024 target), else (1, 1).
void drawScreenQuad(int32_t sourceSize, const double& angle, const double& sx, const double& sy);
void drawPlainBillboard(const double& sx, const double& sy);
// The screen quad (extent of an 800 x 600 image on texture unit 0) that also
// carries whole-texture coordinates (0..1) on unit 1, for a pass that reads a
// screen image and full-size textures at once.
void drawScreenQuadWithWholeTexture(const double& sx, const double& sy);

// The square (-1,-1)..(1,1) as it stands: with identity matrices, the whole viewport.
void drawUnitSquare();

// The window rectangle, in pixels, that a facing square of half-sizes sx, sy
// (any of the above, unturned) would cover under the current modelview,
// projection and viewport; nothing is drawn and no state changes.
struct WindowRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // x0 <= x1, y0 <= y1
};
WindowRect facingSquareRect(const double& sx, const double& sy);
