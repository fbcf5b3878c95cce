// Items of the depth-ordered layer that a later opaque quad hides at the
// grain of window blocks: what is hidden, and what never is.
#include "show/occlusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A 128 x 128 window (8 x 8 blocks) seen through an orthographic-like
// identity projection is awkward for the near and far planes, so the view is
// a real perspective: 90 degrees, aspect 1, near 1, far 100, eye at the
// origin looking down -z. At z = -2 the window spans x and y from -2 to 2.
struct View {
    double projection[16] = {};
    double modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t viewport[4] = {0, 0, 128, 128};
    View()
    {
        const double n = 1.0, f = 100.0;
        projection[0] = 1.0;
        projection[5] = 1.0;
        projection[10] = (f + n) / (n - f);
        projection[11] = -1.0;
        projection[14] = 2.0 * f * n / (n - f);
    }
};

// Window pixel (x, y) as a point at z = -2.
Vec3 at(double x, double y, double z = -2.0)
{
    const double scale = -z / 2.0;   // the window spans 4 * scale units at depth z
    return makeVec3(static_cast<float>((x / 64.0 - 1.0) * 2.0 * scale), static_cast<float>((y / 64.0 - 1.0) * 2.0 * scale),
                    static_cast<float>(z));
}

struct Quad {
    Vec3 corners[4];
};

Quad square(double x0, double y0, double x1, double y1, double z = -2.0)
{
    return Quad{{at(x0, y0, z), at(x1, y0, z), at(x1, y1, z), at(x0, y1, z)}};
}

void place(OcclusionGrid& grid, const View& view, const Quad& quad, WindowPoint window[4])
{
    ASSERT_TRUE(toWindow(grid, view.modelview, quad.corners, 4, window));
}

}  // namespace

TEST(Occlusion, WindowPlacesFollowTheMatricesAndStopAtTheNearAndFarPlanes)
{
    View view;
    OcclusionGrid grid;
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    EXPECT_EQ(grid.columns, 128 / kOcclusionBlock);
    WindowPoint w[4];
    const Quad q = square(10, 20, 100, 90, -5.0);
    place(grid, view, q, w);
    EXPECT_NEAR(w[0].x, 10.0, 1e-4);
    EXPECT_NEAR(w[0].y, 20.0, 1e-4);
    EXPECT_NEAR(w[2].x, 100.0, 1e-4);
    EXPECT_NEAR(w[2].y, 90.0, 1e-4);
    const Vec3 nearly[] = {makeVec3(0, 0, -0.5f)};   // nearer than the near plane
    const Vec3 beyond[] = {makeVec3(0, 0, -150.0f)};
    const Vec3 behind[] = {makeVec3(0, 0, 3.0f)};
    EXPECT_FALSE(toWindow(grid, view.modelview, nearly, 1, w));
    EXPECT_FALSE(toWindow(grid, view.modelview, beyond, 1, w));
    EXPECT_FALSE(toWindow(grid, view.modelview, behind, 1, w));
}

// One covering quad drawn at place 10; items before and after it.
TEST(Occlusion, AnItemIsHiddenOnlyWhereALaterQuadCoversEveryBlockItTouches)
{
    View view;
    OcclusionGrid grid;
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    WindowPoint cover[4];
    place(grid, view, square(16, 16, 96, 80), cover);   // blocks 1..5 across, 1..4 up, edges on block lines
    addOccluder(grid, cover, 10);

    const struct {
        const char* what;
        Quad quad;
        double margin;
        int order;
        bool hidden;
    } cases[] = {
        {"inside, earlier", square(20, 20, 90, 75), 1.0, 3, true},
        {"inside, later", square(20, 20, 90, 75), 1.0, 11, false},
        {"inside, the quad itself", square(20, 20, 90, 75), 1.0, 10, false},
        {"reaching a block the quad misses", square(20, 20, 97, 75), 1.0, 3, false},
        {"grown by a line's width past the edge", square(20, 20, 90, 75), 8.0, 3, false},
        {"outside the window", square(200, 200, 250, 250), 1.0, 3, true},
        {"half outside the window, half uncovered", square(100, 20, 180, 40), 1.0, 3, false},
    };
    for (const auto& c : cases) {
        WindowPoint w[4];
        place(grid, view, c.quad, w);
        Footprint footprint = footprintOf(grid, w, 4, c.margin, c.order);
        EXPECT_EQ(isHidden(grid, footprint), c.hidden) << c.what;
    }
    EXPECT_FALSE(isHidden(grid, uncullable(0)));
}

// The blocks a quad marks: only those whose every pixel centre it covers.
TEST(Occlusion, AQuadCoversTheBlocksWhollyInsideItAndNoOthers)
{
    View view;
    OcclusionGrid grid;
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    WindowPoint w[4];
    // edges on block lines (16 and 96 across, 16 and 80 up) and a corner cut off
    place(grid, view, square(16, 16, 96, 80), w);
    addOccluder(grid, w, 5);
    std::string rows;
    for (int row = grid.rows - 1; row >= 0; --row) {
        for (int column = 0; column < grid.columns; ++column) rows += grid.lastCover[row * grid.columns + column] == 5 ? '#' : '.';
        rows += '\n';
    }
    EXPECT_EQ(rows,
              "........\n"
              "........\n"
              "........\n"
              ".#####..\n"
              ".#####..\n"
              ".#####..\n"
              ".#####..\n"
              "........\n");

    // Edges a quarter pixel short of the block lines leave the edge blocks out;
    // a triangle-like slant covers only the blocks wholly under it.
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    place(grid, view, square(16.3, 16, 96, 80), w);
    addOccluder(grid, w, 5);
    EXPECT_EQ(grid.lastCover[1 * grid.columns + 1], -1);
    EXPECT_EQ(grid.lastCover[1 * grid.columns + 2], 5);
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    const Quad slant{{at(0, 0), at(128, 0), at(128, 128), at(127.9, 128)}};
    place(grid, view, slant, w);
    addOccluder(grid, w, 5);
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
            EXPECT_EQ(grid.lastCover[row * grid.columns + column] == 5, column > row) << column << ", " << row;

    // Corners far outside the window: a square round all of it covers every
    // block, one beside it none.
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    const WindowPoint round[4] = {{-1e12, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {-1e12, 1e12}};
    const WindowPoint beside[4] = {{1e11, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {1e11, 1e12}};
    addOccluder(grid, beside, 6);
    for (int32_t cover : grid.lastCover) EXPECT_EQ(cover, -1);
    addOccluder(grid, round, 7);
    for (int32_t cover : grid.lastCover) EXPECT_EQ(cover, 7);
}

TEST(Occlusion, NothingIsCoveredByAQuadThatIsNotConvexOrInAWindowOfPartBlocks)
{
    View view;
    OcclusionGrid grid;
    beginOcclusion(grid, view.projection, view.viewport, 1.0, 100.0);
    WindowPoint w[4];
    const Quad bowTie{{at(0, 0), at(128, 128), at(128, 0), at(0, 128)}};
    place(grid, view, bowTie, w);
    addOccluder(grid, w, 5);
    for (int32_t cover : grid.lastCover) EXPECT_EQ(cover, -1);

    const int32_t oddViewport[4] = {0, 0, 130, 128};
    beginOcclusion(grid, view.projection, oddViewport, 1.0, 100.0);
    EXPECT_EQ(grid.columns, 0);
    place(grid, view, square(0, 0, 128, 128), w);
    addOccluder(grid, w, 5);
    place(grid, view, square(20, 20, 40, 40), w);
    EXPECT_FALSE(isHidden(grid, footprintOf(grid, w, 4, 1.0, 1)));
}
