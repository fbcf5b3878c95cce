/*
 * Pins the random generator to exact values per seed, and checks that vector operations go by the
 * state field as well as the components.
 */
#include <gtest/gtest.h>

#include "shell/vec_random.h"

TEST(Random, SequenceMatchesTheShowsGenerator)
{
    seedRandom(1);
    EXPECT_EQ(nextRandom(), 41);
    EXPECT_EQ(nextRandom(), 18467);
    EXPECT_EQ(nextRandom(), 6334);
    seedRandom(0);
    EXPECT_EQ(nextRandom(), 38);
}

TEST(Random, UnitRandomCoversBothEnds)
{
    // Find seeds whose first raw value is 0 and 32767 by stepping the state.
    bool sawZero = false, sawOne = false;
    // Reseeding each time tests only the first draw; exactly 1.0 must turn up, so the range
    // includes both ends.
    for (uint32_t seed = 0; seed < 2000000 && !(sawZero && sawOne); ++seed) {
        seedRandom(seed);
        const double u = unitRandom();
        if (u == 0.0) sawZero = true;
        if (u == 1.0) sawOne = true;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST(Vec3, StatesFollowTheOperations)
{
    Vec3 v = makeVec3(0, 3, 4);
    normalise(v);
    EXPECT_EQ(v.state, 2);
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vec3 again = v;
    // The length is now about 3.1 but state is still 2, so normalise must trust state rather than
    // measure.
    again.y = 3;
    normalise(again);   // a unit vector is left alone
    EXPECT_EQ(again.y, 3.0f);

    const Vec3 none{};
    const Vec3 sum = add(none, makeVec3(1, 2, 3));
    EXPECT_EQ(sum.state, 1);
    // The empty operand gives x 0, not the other operand's 1.
    EXPECT_EQ(sum.x, 0.0f);
    EXPECT_EQ(scale(v, 2.0f).state, 2);
    EXPECT_EQ(scale(none, 2.0f).state, 1);
}
