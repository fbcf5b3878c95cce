// The per-frame values of the effect render and the second scene.
#include <gtest/gtest.h>

#include "show/envelopes.h"

TEST(Envelopes, MainSceneEnvelopesWithTheBeatOnlyInsideItsWindow)
{
    struct Case {
        double t, layerSplit, tilt, lift;
    };
    // The beat adds its peak of 1.2 at 75 s: tilt is 1.1 + 1.2 = 2.3 and lift is 0 + 1.2.
    const Case cases[] = {
        {0.0, -7.0, 0.0, 0.0},
        {74.0, 4.52, 0.88, 0.0},   // beat window is strict: nothing added at 74
        {75.0, 4.88, 2.3, 1.2},    // a beat peak (1.2) rides on tilt and lift
        {150.0, -7.0, 1.1, 0.9},   // strict again at 150; layerSplit back down
        {200.0, -7.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Envelopes e = envelopes(c.t);
        EXPECT_NEAR(e.layerSplit, c.layerSplit, 1e-9) << "t = " << c.t;
        EXPECT_NEAR(e.tiltAmount, c.tilt, 1e-9) << "t = " << c.t;
        EXPECT_NEAR(e.liftAmount, c.lift, 1e-9) << "t = " << c.t;
    }
}

TEST(Envelopes, BeatAndPulsesPeakOnTheirBeats)
{
    EXPECT_DOUBLE_EQ(beat(1.0), 1.2);
    EXPECT_DOUBLE_EQ(beat(3.0), 1.2);
    // Midway between two peaks the beat is small but not zero: 1.2 / 226 is about 0.0053.
    EXPECT_NEAR(beat(2.0), 1.2 / 226.0, 1e-12);
    EXPECT_DOUBLE_EQ(pulseA(56.0), 2.0);
    EXPECT_DOUBLE_EQ(pulseB(56.0), 1.3);
    EXPECT_DOUBLE_EQ(pulseA(57.0), 1.0 + 1.0 / 101.0);
    for (double outside : {54.0, 50.0, 180.0, 182.0}) {   // open interval 54..180
        EXPECT_DOUBLE_EQ(pulseA(outside), 1.0) << outside;
        EXPECT_DOUBLE_EQ(pulseB(outside), 1.0) << outside;
    }
    EXPECT_DOUBLE_EQ(glowLayerABrightness(56.0), 0.8);
    // 0.3 - 0.26 leaves 0.04, so the layer is nearly out but not negative.
    EXPECT_NEAR(glowLayerBBrightness(185.0), 0.3 - 0.2 * 1.3, 1e-12);   // outro saturates at 1.3
}

TEST(Envelopes, ZoomStackFansOutNearTheEndOnly)
{
    struct Case {
        double t;
        int copies;
    };
    // The count lags the fan: nine copies are still expected at 180.7, although spread and jitter
    // must already be zero at 180.2.
    const Case cases[] = {{0.0, 1}, {170.0, 1}, {172.7, 1}, {174.0, 5}, {174.7, 9},
                          {175.7, 10}, {178.0, 10}, {180.7, 9}, {182.7, 1}, {187.0, 1}};
    for (const Case& c : cases) EXPECT_EQ(copies(c.t), c.copies) << "t = " << c.t;

    EXPECT_GT(spread(176.0), 0.0);
    EXPECT_GT(jitter(176.0), 0.0);
    EXPECT_EQ(spread(180.2), 0.0);   // the copies coincide once settled
    EXPECT_EQ(jitter(180.2), 0.0);

    // Ten copies fan out symmetrically about the full-window half-size 1.3.
    double s = spread(176.0);
    // A single copy ignores the spread: s is above zero here, yet the half-size stays 1.3.
    EXPECT_DOUBLE_EQ(zoomCopyHalfSize(0, 1, s), 1.3);
    // If the first copy is 1.3 - d, the last must be 1.3 + d; the next check fixes the direction,
    // with index 0 the smaller.
    EXPECT_NEAR(zoomCopyHalfSize(0, 10, s) + zoomCopyHalfSize(9, 10, s), 2.6, 1e-12);
    EXPECT_LT(zoomCopyHalfSize(0, 10, s), zoomCopyHalfSize(9, 10, s));
}

TEST(Envelopes, ZoomStackBrightnessFadesInAndSharesOutAmongCopies)
{
    EXPECT_EQ(zoomCopyBrightness(3.0, 1, true), 0.0);
    EXPECT_DOUBLE_EQ(zoomCopyBrightness(5.0, 1, true), 0.15);
    EXPECT_DOUBLE_EQ(zoomCopyBrightness(10.0, 1, true), 0.3);
    EXPECT_DOUBLE_EQ(zoomCopyBrightness(10.0, 1, false), 0.39);   // brighter without the glow passes
    // The sum 0.3 + 0.65 = 0.95 is divided by the number of copies, so each gets 0.095 and ten
    // together give 0.95, not 9.5.
    EXPECT_NEAR(zoomCopyBrightness(185.0, 10, true), (0.3 + 0.5 * 1.3) / 10.0, 1e-12);
}

TEST(Envelopes, EnhanceControlsFromTheCameraControls)
{
    EnhanceUniforms centred = enhanceUniforms(CameraControls{0.0, 0.0, 0.0});
    EXPECT_EQ(centred.alpha, 0.0);
    EXPECT_EQ(centred.alpha2, 0.0);
    EXPECT_EQ(centred.alpha3, 1.0);
    EXPECT_EQ(centred.alpha4, 0.0);
    // The -2.0 must give a positive 4.0, and alpha3 comes down from its centred 1.0.
    EnhanceUniforms moved = enhanceUniforms(CameraControls{7.0, -2.0, 0.5});
    EXPECT_DOUBLE_EQ(moved.alpha, 4.9);
    EXPECT_DOUBLE_EQ(moved.alpha2, 4.0);
    EXPECT_DOUBLE_EQ(moved.alpha3, 0.5);
    EXPECT_NEAR(moved.alpha4, 0.12, 1e-12);
}

TEST(Envelopes, FadeInAndBlackOut)
{
    EXPECT_TRUE(fadeInVisible(0.5));
    EXPECT_EQ(fadeInAlpha(0.5), 1.0);
    EXPECT_EQ(fadeInAlpha(1.0), 1.0);
    // Full until 1 s and gone at 5 s, the fade is halfway at 3 s: (5 - 3) / 4 = 0.5.
    EXPECT_DOUBLE_EQ(fadeInAlpha(3.0), 0.5);
    EXPECT_TRUE(fadeInVisible(4.99));
    EXPECT_FALSE(fadeInVisible(5.0));
    EXPECT_FALSE(blackOutVisible(187.2));
    EXPECT_TRUE(blackOutVisible(187.3));
}

TEST(Envelopes, FilmGrainWindowAndSeed)
{
    EXPECT_FALSE(filmGrainVisible(58.0));
    EXPECT_TRUE(filmGrainVisible(59.0));    // between pulses the grain is faint but above 0.001
    EXPECT_TRUE(filmGrainVisible(60.0));
    EXPECT_DOUBLE_EQ(grain(60.0), 0.3);
    EXPECT_FALSE(filmGrainVisible(180.0));
    EXPECT_EQ(grainSeed(1.5), 15000000u);
    EXPECT_EQ(grainSeed(187.4), 1874000000u);
    // 5,000,000,000 - 4,294,967,296 = 705,032,704: a large time wraps round instead of saturating.
    EXPECT_EQ(grainSeed(500.0), 705032704u);   // low 32 bits of 5,000,000,000
    EXPECT_NE(grainSeed(100.0), grainSeed(100.02));
}

TEST(Envelopes, LateOverlayPicksItsPictureAndAlpha)
{
    struct Case {
        double t;
        bool visible;
        int slot;
        double alpha, red;
    };
    // Red rises as 0.8 * 6 * (t - 174) and stops at 0.8, after a sixth of a second. The
    // single-precision 0.01 is about 0.0099999998, so 174.01 counts as reached even if the
    // subtraction lands slightly under 0.01.
    const Case cases[] = {
        {100.0, false, 300, 1.0, 0.0},
        {174.00999, false, 300, 1.0, 0.8 * 6.0 * 0.00999},   // below the single-precision 0.01
        {174.01, true, 300, 1.0, 0.8 * 6.0 * 0.01},
        {174.1, true, 300, 1.0, 0.48},
        {176.7, true, 301, 0.9, 0.8},   // "6dota", second half of the second
        {178.1, true, 302, 1.0, 0.8},   // "7a" once late > 4
        {178.6, true, 303, 0.9, 0.8},   // "7dota"
    };
    // The hidden rows are checked in full too: slot, alpha and red have set values there, and red
    // stays at 0 before 174 s instead of going negative.
    for (const Case& c : cases) {
        EXPECT_EQ(overlayVisible(c.t), c.visible) << "t = " << c.t;
        EXPECT_EQ(overlaySlot(c.t), c.slot) << "t = " << c.t;
        EXPECT_NEAR(overlayAlpha(c.t), c.alpha, 1e-12) << "t = " << c.t;
        EXPECT_NEAR(overlayRed(c.t), c.red, 1e-9) << "t = " << c.t;
    }
}
