/*
 * Runs the dust and bird walks without drawing and checks how many particles they hand out, where
 * these lie and how many random numbers they use. The walks report to a painter, which here counts
 * flakes and stores birds. The generator is shared state, so it is seeded just before each walk;
 * the result then depends on the seed and the time, not on earlier tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shell/vec_random.h"
#include "show/particles.h"

namespace {

struct Bird {
    double x, y, z;
    int frame;
};

class CountingPainter final : public ParticlePainter {
public:
    void flake(double, double y, double) override
    {
        ++flakes;
        lowestY = std::min(lowestY, y);
        highestY = std::max(highestY, y);
    }
    void bird(double x, double y, double z, int frame) override { birds.push_back({x, y, z, frame}); }

    int flakes = 0;
    // These start inverted so that the first flake sets both. With no flake they would pass the
    // range checks, so those need times with dust.
    double lowestY = 1e9, highestY = -1e9;
    std::vector<Bird> birds;
};

int flakesAt(double t)
{
    CountingPainter painter;
    seedRandom(1000);
    walkDust(t, painter);
    return painter.flakes;
}

std::vector<Bird> birdsAt(double t)
{
    CountingPainter painter;
    seedRandom(50000);
    walkBirds(t, painter);
    return painter.birds;
}

}  // namespace

// The count is that of a loop running while i < bound: 1.5 lets 0 and 1 through, giving 2. NaN
// compares false, so it gives none.
TEST(Particles, LoopBoundsCountUpToTheNextWholeNumber)
{
    const struct {
        double bound;
        int count;
    } cases[] = {{-1, 0}, {0, 0}, {0.1, 1}, {1, 1}, {1.5, 2}, {960, 960}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(countBelow(c.bound), c.count) << c.bound;
}

TEST(Particles, DustOnlyBetween110AndAbout133Seconds)
{
    const struct {
        double t;
        int flakes;
    } cases[] = {{0, 0},        {109.99, 0}, {110.0, 0}, {110.01, 3},   // 960 * 0.003 = 2.88
                 {120.0, 960},  {133.3, 10}, {133.34, 0}, {160, 0}};
    for (const auto& c : cases) EXPECT_EQ(flakesAt(c.t), c.flakes) << c.t;
}

TEST(Particles, DustWarmsUpThenTakesSevenDrawsPerFlake)
{
    for (double t : {111.0, 120.0, 131.5}) {
        CountingPainter painter;
        seedRandom(1000);
        walkDust(t, painter);
        const uint32_t after = randomState();
        const double amount = dustAmount(t);
        seedRandom(1000);
        // At full amount this is 7 * (180 + 960) = 7980 draws, though only 960 flakes reach the
        // painter. Each count is rounded up separately before adding.
        for (int i = 0; i < 7 * (countBelow(180 * amount) + countBelow(960 * amount)); ++i) nextRandom();
        EXPECT_EQ(after, randomState()) << t;
        // Flakes wrap inside a 48-unit column around their random base (-20 .. 20).
        EXPECT_GE(painter.lowestY, -44.0);
        EXPECT_LE(painter.highestY, 44.0);
    }
}

TEST(Particles, BirdsOnlyBetween95And155Seconds)
{
    // The flock grows and shrinks by two birds a second, rounded up: 2 * 0.05 = 0.1 gives 1, and 2
    // * (155 - 150) gives 10.
    const struct {
        double t;
        size_t birds;
    } cases[] = {{0, 0}, {94.9, 0}, {95.0, 0}, {95.05, 1}, {100, 10}, {120, 20}, {150, 10}, {154.99, 1}, {155, 0}, {170, 0}};
    for (const auto& c : cases) EXPECT_EQ(birdsAt(c.t).size(), c.birds) << c.t;
}

TEST(Particles, FlockThinsFromTheHighestIndex)
{
    const std::vector<Bird> full = birdsAt(130.0);
    ASSERT_EQ(full.size(), 20u);
    for (double t : {146.0, 150.0, 153.5}) {
        const std::vector<Bird> thinned = birdsAt(t);
        ASSERT_LT(thinned.size(), full.size());
        for (size_t i = 0; i < thinned.size(); ++i) {
            // Equal depth at equal index shows that the low indices stay; dropping birds from the
            // front would shift the depths.
            EXPECT_EQ(thinned[i].z, full[i].z) << t << " bird " << i;   // depth does not move with time
        }
    }
    for (const Bird& b : full) {
        EXPECT_GE(b.frame, 0);
        EXPECT_LT(b.frame, kBirdFrames);
        EXPECT_GE(b.x, -20.0);
        EXPECT_LE(b.x, 20.0);
    }
}

// The flock's layout worked out by hand from the generator's formula (seed
// 50000; per bird z = 4u, y0 = 10u - 5, x0 = 20u - 10, then the crossing draw
// and the wing-beat draw), so the order of the draws is pinned.
TEST(Particles, FirstBirdsFollowTheSeededDrawOrder)
{
    struct Case { double x, y, z; int frame; };
    const Case expected[] = {
        {-13.176427503280713, -7.194848475600444, 3.936277352214118, 11},    // x0 -5.78906, y0 -4.97864
        {-5.036774803918563, -0.6344798120059778, 0.29725028229621264, 10},  // x0 -3.63445, y0 -0.213782
    };
    const std::vector<Bird> birds = birdsAt(120.0);
    ASSERT_EQ(birds.size(), 20u);
    // The second bird also checks the first one's draw count: one draw more or less would shift
    // its values.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(birds[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(birds[i].y, expected[i].y, 1e-9);
        EXPECT_NEAR(birds[i].z, expected[i].z, 1e-9);
        EXPECT_EQ(birds[i].frame, expected[i].frame);
    }
}
