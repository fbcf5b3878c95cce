// Blocks of the window covered by opaque quads, and items hidden behind them (see occlusion.h).
#include "show/occlusion.h"

#include <algorithm>
#include <cmath>

namespace {

// How far inside a quad a pixel centre must lie to count as covered: far
// above the rasteriser's sub-pixel rounding and the float/double difference
// of the vertex transform.
constexpr double kCoverMargin = 0.25;
constexpr double kPixelCentre = 0.5;

void transform(const double m[16], const double v[4], double out[4])
{
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

double cross(const WindowPoint& o, const WindowPoint& a, const WindowPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex with every turn the same way (and no corner on a line with its neighbours).
bool isConvex(const WindowPoint c[4])
{
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const double turn = cross(c[i], c[(i + 1) % 4], c[(i + 2) % 4]);
        if (turn > 1e-9) ++positive;
        if (turn < -1e-9) ++negative;
    }
    return positive == 4 || negative == 4;
}

// The quad's span [left, right] along the row at height y; false where the row misses it.
bool spanAt(const WindowPoint c[4], double y, double& left, double& right)
{
    left = INFINITY;
    right = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const WindowPoint& p = c[i];
        const WindowPoint& q = c[(i + 1) % 4];
        if ((y < p.y && y < q.y) || (y > p.y && y > q.y) || p.y == q.y) continue;
        const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
        left = std::min(left, x);
        right = std::max(right, x);
    }
    return left <= right;
}

// A block number limited to -1 .. count before it becomes a whole number (a
// corner may lie far outside the window); -1 and count lie outside the grid.
int blockIndex(double index, int count)
{
    return static_cast<int>(std::clamp(index, -1.0, static_cast<double>(count)));
}

int32_t& coverAt(OcclusionGrid& grid, int column, int row) { return grid.lastCover[row * grid.columns + column]; }

}  // namespace

void beginOcclusion(OcclusionGrid& grid, const double projection[16], const int32_t viewport[4], double zNear,
                    double zFar)
{
    std::copy(projection, projection + 16, grid.projection);
    for (int i = 0; i < 4; ++i) grid.viewport[i] = viewport[i];
    grid.zNear = zNear;
    grid.zFar = zFar;
    const bool wholeBlocks = viewport[2] > 0 && viewport[3] > 0 && viewport[2] % kOcclusionBlock == 0 &&
                             viewport[3] % kOcclusionBlock == 0;
    grid.columns = wholeBlocks ? viewport[2] / kOcclusionBlock : 0;
    grid.rows = wholeBlocks ? viewport[3] / kOcclusionBlock : 0;
    grid.lastCover.assign(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows), -1);
}

bool toWindow(const OcclusionGrid& grid, const double modelview[16], const Vec3* points, int count,
              WindowPoint* window)
{
    for (int i = 0; i < count; ++i) {
        const double object[4] = {points[i].x, points[i].y, points[i].z, 1.0};
        double eye[4], clip[4];
        transform(modelview, object, eye);
        const double distance = -eye[2] / eye[3];
        // a little inside the planes: what lies on them may be clipped
        if (!(eye[3] > 0.0) || !(distance > grid.zNear * 1.001) || !(distance < grid.zFar * 0.999)) return false;
        transform(grid.projection, eye, clip);
        if (!(clip[3] > 0.0)) return false;
        window[i].x = grid.viewport[0] + (clip[0] / clip[3] * 0.5 + 0.5) * grid.viewport[2];
        window[i].y = grid.viewport[1] + (clip[1] / clip[3] * 0.5 + 0.5) * grid.viewport[3];
        if (!std::isfinite(window[i].x) || !std::isfinite(window[i].y)) return false;
    }
    return true;
}

void addOccluder(OcclusionGrid& grid, const WindowPoint corners[4], int32_t order)
{
    if (grid.columns == 0 || !isConvex(corners)) return;
    const double bottom = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y}) - grid.viewport[1];
    const double top = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y}) - grid.viewport[1];
    const int firstRow = std::max(0, blockIndex(std::floor(bottom / kOcclusionBlock), grid.rows));
    const int lastRow = std::min(grid.rows - 1, blockIndex(std::floor(top / kOcclusionBlock), grid.rows));
    for (int row = firstRow; row <= lastRow; ++row) {
        // The quad is convex, so its span over the block's rows of pixel
        // centres is the overlap of its spans at the lowest and highest.
        const double low = grid.viewport[1] + row * kOcclusionBlock + kPixelCentre - kCoverMargin;
        const double high = grid.viewport[1] + (row + 1) * kOcclusionBlock - kPixelCentre + kCoverMargin;
        double left1, right1, left2, right2;
        if (!spanAt(corners, low, left1, right1) || !spanAt(corners, high, left2, right2)) continue;
        const double left = std::max(left1, left2) - grid.viewport[0];
        const double right = std::min(right1, right2) - grid.viewport[0];
        // block c is covered when left <= c * B + 0.5 - margin and (c + 1) * B - 0.5 + margin <= right
        const double first = std::ceil((left - kPixelCentre + kCoverMargin) / kOcclusionBlock);
        const double last = std::floor((right + kPixelCentre - kCoverMargin) / kOcclusionBlock) - 1.0;
        const int from = std::max(0, blockIndex(first, grid.columns));
        const int to = std::min(grid.columns - 1, blockIndex(last, grid.columns));
        for (int column = from; column <= to; ++column) coverAt(grid, column, row) = order;
    }
}

Footprint footprintOf(const OcclusionGrid& grid, const WindowPoint* points, int count, double margin, int32_t order)
{
    Footprint footprint;
    footprint.order = order;
    footprint.cullable = grid.columns > 0;
    if (!footprint.cullable) return footprint;
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (int i = 0; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        bottom = std::min(bottom, points[i].y);
        top = std::max(top, points[i].y);
    }
    const auto block = [](double pixels) { return std::floor(pixels / kOcclusionBlock); };
    const double x0 = std::max(0.0, block(left - margin - grid.viewport[0]));
    const double x1 = std::min(static_cast<double>(grid.columns - 1), block(right + margin - grid.viewport[0]));
    const double y0 = std::max(0.0, block(bottom - margin - grid.viewport[1]));
    const double y1 = std::min(static_cast<double>(grid.rows - 1), block(top + margin - grid.viewport[1]));
    if (x0 > x1 || y0 > y1) return footprint;   // wholly outside the window: nothing of it shows
    footprint.x0 = static_cast<int16_t>(x0);
    footprint.x1 = static_cast<int16_t>(x1);
    footprint.y0 = static_cast<int16_t>(y0);
    footprint.y1 = static_cast<int16_t>(y1);
    return footprint;
}

Footprint uncullable(int32_t order)
{
    Footprint footprint;
    footprint.order = order;
    return footprint;
}

bool isHidden(const OcclusionGrid& grid, const Footprint& footprint)
{
    if (!footprint.cullable) return false;
    for (int row = footprint.y0; row <= footprint.y1; ++row) {
        const int32_t* covers = &grid.lastCover[static_cast<size_t>(row) * grid.columns];
        for (int column = footprint.x0; column <= footprint.x1; ++column)
            if (covers[column] <= footprint.order) return false;
    }
    return true;
}
