// Which items of a layer drawn in depth order no pixel will show: the window
// is cut into square blocks, each opaque convex quad marks the blocks whose
// every pixel centre it covers (with a margin well above the rasteriser's
// rounding), and an item is hidden when every block it touches is covered by
// an opaque quad later in the drawing order. Conservative: an item near or
// behind the eye, a quad that is not convex, or a block the window only
// partly fills, hides nothing and is never called hidden. Pure arithmetic on
// the GL matrices (column-major, as glGet returns them); no GL calls.
//  - beginOcclusion: a new frame of the layer with its projection, viewport
//    and near and far planes; nothing covered yet. The grid keeps its memory.
//  - toWindow: window places of points under a modelview; false when a point
//    lies outside the near..far range of the eye.
//  - addOccluder: an opaque quad (window corners) drawn at place `order`.
//  - footprintOf: the blocks a primitive with these window points touches,
//    grown by `margin` pixels (half a line's width and more).
//  - isHidden: every block of the footprint is covered later than `order`.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/vec_random.h"

constexpr int kOcclusionBlock = 16;   // pixels on a side of a block

struct WindowPoint {
    double x = 0.0, y = 0.0;
};

struct OcclusionGrid {
    int columns = 0, rows = 0;   // 0: the viewport is not whole blocks, nothing is culled
    double viewport[4] = {};
    double projection[16] = {};
    double zNear = 0.0, zFar = 0.0;
    std::vector<int32_t> lastCover;   // per block (row by row): the latest order over all of it, or -1
};

struct Footprint {
    int32_t order = 0;
    bool cullable = false;      // false: drawn whatever covers it
    int16_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;   // blocks touched, inclusive; none when x0 > x1 or y0 > y1
};

void beginOcclusion(OcclusionGrid& grid, const double projection[16], const int32_t viewport[4], double zNear,
                    double zFar);
bool toWindow(const OcclusionGrid& grid, const double modelview[16], const Vec3* points, int count,
              WindowPoint* window);
void addOccluder(OcclusionGrid& grid, const WindowPoint corners[4], int32_t order);
Footprint footprintOf(const OcclusionGrid& grid, const WindowPoint* points, int count, double margin, int32_t order);
// A footprint for a primitive whose points could not all be placed: never hidden.
Footprint uncullable(int32_t order);
bool isHidden(const OcclusionGrid& grid, const Footprint& footprint);
