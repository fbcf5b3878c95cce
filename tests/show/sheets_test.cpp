/*
 * Checks the sheet-folding walk by running it against a painter that records draw calls instead of
 * drawing, then comparing the recorded quads, colours and order with values worked out by hand. A
 * test builds inputs, hands a fresh recorder to walkSheets, and filters the resulting event list
 * by kind. Fold geometry, colour and counter functions are also called directly with small inputs.
 * Because outlines arrive without a sheet or level, the recorder derives both from how many it has
 * seen, so a recorder must serve one walk and start empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "shell/vec_random.h"
#include "show/sheets.h"

namespace {

// Number of outlines in one pass; with 30 sheets of 16 levels it is 480, and the recorder divides
// its running count by it.
constexpr int kLevelsPerPass = kSheetCount * kFoldLevels;

struct Event {
    enum Kind { Fill, Outline, Disc } kind = Fill;
    int pass = 0;    // from the number of outlines seen so far
    int sheet = -1;  // for outlines: from the order of the walk
    int level = -1;
    // Fills and outlines set all four corners; a disc stores its centre in corners[0] and keeps
    // sheet and level at -1.
    Vec3 corners[4];
    SheetColour colour;
    bool thin = false;
};

// Records the walk; optionally draws from the generator in every fill, as the decorations do.
class RecordingPainter final : public SheetPainter {
public:
    explicit RecordingPainter(int decorationDraws = 0) : decorationDraws_(decorationDraws) {}

    void filledQuad(int sheet, int level, const Vec3 corners[4], const SheetColour& colour) override
    {
        Event e;
        e.kind = Event::Fill;
        // The fill of a level comes before its outline, so the count has not yet moved past this
        // level and still gives the right pass.
        e.pass = outlines_ / kLevelsPerPass;
        e.sheet = sheet;
        e.level = level;
        std::copy(corners, corners + 4, e.corners);
        e.colour = colour;
        events.push_back(e);
        // Draws from the same generator the walk uses, so a test can see which results depend on
        // the position in the random sequence.
        for (int i = 0; i < decorationDraws_; ++i) nextRandom();
    }
    void outline(const Vec3 corners[4], const SheetColour& colour, bool thin) override
    {
        Event e;
        e.kind = Event::Outline;
        e.pass = outlines_ / kLevelsPerPass;
        // Outline number 500 shows the arithmetic: 500 / 480 is pass 1, the remaining 20 gives
        // sheet 20 / 16 = 1, and 500 % 16 gives level 4.
        e.sheet = (outlines_ % kLevelsPerPass) / kFoldLevels;
        e.level = outlines_ % kFoldLevels;
        std::copy(corners, corners + 4, e.corners);
        e.colour = colour;
        e.thin = thin;
        events.push_back(e);
        // Must come after the event is built, since the fields above need the zero-based number of
        // this outline.
        ++outlines_;
    }
    void disc(const Vec3& centre) override
    {
        Event e;
        e.kind = Event::Disc;
        e.pass = outlines_ / kLevelsPerPass;
        e.corners[0] = centre;
        events.push_back(e);
    }

    // Returns copies in draw order. The tests index outlines as pass, then sheet, then level, so
    // that order must be kept.
    std::vector<Event> of(Event::Kind kind) const
    {
        std::vector<Event> out;
        for (const Event& e : events) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }

    std::vector<Event> events;

private:
    int decorationDraws_;
    int outlines_ = 0;
};

SheetInputs inputsAt(double t, double layerSplit)
{
    SheetInputs in;
    in.time = t;
    in.layerSplit = layerSplit;
    return in;
}

// Shoelace formula on x and y; z is ignored, so the result is the true area only for flat quads.
// For the start square the four terms are 2 each, giving 8 / 2 = 4. The absolute value makes the
// winding direction irrelevant.
double quadArea(const Vec3 c[4])
{
    double twice = 0;
    for (int i = 0; i < 4; ++i) twice += c[i].x * c[(i + 1) % 4].y - c[(i + 1) % 4].x * c[i].y;
    return std::fabs(twice) / 2;
}

// Side 2, area 4, counter-clockwise from the lower left. Corner 0 being the lower left matters to
// foldBitsOfSheet, which reads folds from how that corner moves.
const Vec3 kStartSquare[4] = {makeVec3(-1, -1, 0), makeVec3(1, -1, 0), makeVec3(1, 1, 0), makeVec3(-1, 1, 0)};

}  // namespace

TEST(SheetFolds, RotatePointAppliesZThenYThenX)
{
    Vec3 p = makeVec3(1, 0, 0);
    rotatePoint(p, std::numbers::pi / 2, 0, std::numbers::pi / 2);   // z: (0,1,0), then x: (0,0,1)
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    EXPECT_NEAR(p.z, 1, 1e-6);
    Vec3 q = makeVec3(1, 0, 0);
    rotatePoint(q, 0, std::numbers::pi / 2, 0);
    EXPECT_NEAR(q.z, -1, 1e-6);
}

TEST(SheetFolds, EvenLevelKeepsAHalfAndTurnsBy45DegreesAtQuarterTurn)
{
    for (int upper = 0; upper <= 1; ++upper) {
        Vec3 q[4];
        halveAndTurn(upper, kStartSquare, q, 0.25);
        // The kept half before the turn: lower (y -1..0) or upper (y 0..1).
        const Vec3 expected[4] = {upper ? makeVec3(-1, 0, 0) : makeVec3(-1, -1, 0),
                                  upper ? makeVec3(1, 0, 0) : makeVec3(1, -1, 0),
                                  upper ? makeVec3(1, 1, 0) : makeVec3(1, 0, 0),
                                  upper ? makeVec3(-1, 1, 0) : makeVec3(-1, 0, 0)};
        for (int i = 0; i < 4; ++i) {
            const double turned = std::atan2(q[i].y, q[i].x) - std::atan2(expected[i].y, expected[i].x);
            // atan2 jumps at pi, so the raw difference can be off by a full turn. The corner (-1,
            // 0) has angle pi and lands at -3/4 pi; the difference of -7/4 pi is brought back to
            // pi / 4 by remainder.
            EXPECT_NEAR(std::remainder(turned, 2 * std::numbers::pi), std::numbers::pi / 4, 1e-6) << i;
            // Equal distance from the origin shows that the step is a pure rotation about the
            // centre, without scaling.
            EXPECT_NEAR(std::hypot(q[i].x, q[i].y), std::hypot(expected[i].x, expected[i].y), 1e-6);
            EXPECT_EQ(q[i].z, 0.0f);
        }
    }
}

TEST(SheetFolds, OddLevelIsFlatWithoutTwistAndLiftsOnlyItsRightEdgeWithTwist)
{
    Vec3 flat[4];
    halveAndTwist(1, kStartSquare, flat, 0.25, 0.0);
    const Vec3 rightHalf[4] = {makeVec3(0, -1, 0), makeVec3(1, -1, 0), makeVec3(1, 1, 0), makeVec3(0, 1, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(flat[i].x, rightHalf[i].x, 1e-6);
        EXPECT_NEAR(flat[i].y, rightHalf[i].y, 1e-6);
        EXPECT_EQ(flat[i].z, 0.0f);
    }
    Vec3 twisted[4];
    halveAndTwist(1, kStartSquare, twisted, 0.25, 0.5);   // right half: Q1, Q2 at x = 1 leave the plane
    EXPECT_EQ(twisted[0].z, 0.0f);
    EXPECT_EQ(twisted[3].z, 0.0f);
    // The lift angle is 3 * pi * twist * turn, here 0.375 pi or 67.5 degrees. At x = 1 the edge
    // therefore drops to z = -0.924, while the edge at x = 0 lies on the axis and stays put.
    const double angle = 3 * std::numbers::pi * 0.5 * 0.25;
    EXPECT_NEAR(twisted[1].z, -std::sin(angle), 1e-6);
    EXPECT_NEAR(twisted[2].z, -std::sin(angle), 1e-6);
}

TEST(SheetFolds, EveryFlatLevelHalvesTheArea)
{
    RecordingPainter painter;
    walkSheets(inputsAt(61.3, -7), painter);
    for (const Event& e : painter.of(Event::Outline)) {
        // Level 0 expects 4 / 2 = 2 and level 15 expects 4 / 65536, about 0.00006, which is still
        // larger than the tolerance.
        ASSERT_NEAR(quadArea(e.corners), 4.0 / std::pow(2.0, e.level + 1), 1e-5) << e.sheet << " " << e.level;
        for (const Vec3& c : e.corners) ASSERT_EQ(c.z, 0.0f);
    }
}

TEST(SheetFolds, BothPassesFoldAlikeAndDecorationDrawsDoNotMoveTheFolds)
{
    RecordingPainter plain;
    RecordingPainter decorated(7);
    walkSheets(inputsAt(47.25, 0.3), plain);
    walkSheets(inputsAt(47.25, 0.3), decorated);
    const auto a = plain.of(Event::Outline);
    const auto b = decorated.of(Event::Outline);
    ASSERT_EQ(a.size(), size_t(kSheetPasses * kLevelsPerPass));
    ASSERT_EQ(b.size(), a.size());
    bool someColourMoved = false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Half the list further on, wrapping at the end, is the same sheet and level in the other
        // pass: index 5 pairs with 485, and 485 with 5.
        const Event& pass1 = a[(i + kLevelsPerPass) % a.size()];
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(a[i].corners[c].x, b[i].corners[c].x);
            ASSERT_EQ(a[i].corners[c].y, b[i].corners[c].y);
            ASSERT_EQ(a[i].corners[c].x, pass1.corners[c].x);
        }
        // The thin flag is the witness that the extra draws really shifted the random sequence;
        // without it, equal corners could just mean that the decorations drew nothing.
        someColourMoved |= a[i].thin != b[i].thin;
    }
    EXPECT_TRUE(someColourMoved) << "the outline draws follow the decoration draws";
}

TEST(SheetLayer, FilledBandFollowsLayerSplit)
{
    struct Case {
        double layerSplit;
        std::vector<int> pass0, pass1;
    };
    // The bands fit split = trunc(layerSplit + 5): pass 0 fills from level 2 up to split - 1, and
    // pass 1 fills the levels above split. A layerSplit of 5 gives split 10, hence 2 to 9 and 11
    // to 15.
    const Case cases[] = {
        {-7.0, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},   // split -2
        {-5.5, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},      // trunc(-0.5) = 0, not -1
        {5.0, {2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15}},                // level 10 in neither pass
        {5.0 + 12, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
    };
    for (const Case& c : cases) {
        RecordingPainter painter;
        walkSheets(inputsAt(50.0, c.layerSplit), painter);
        std::vector<int> levels[2];
        for (const Event& e : painter.of(Event::Fill)) {
            if (e.sheet == 3) levels[e.pass].push_back(e.level);
        }
        EXPECT_EQ(levels[0], c.pass0) << c.layerSplit;
        EXPECT_EQ(levels[1], c.pass1) << c.layerSplit;
        // Sheet 3 is compared level by level; the total extends the check to the other sheets. The
        // third case expects 30 * (8 + 5) = 390 fills.
        EXPECT_EQ(painter.of(Event::Fill).size(), kSheetCount * (c.pass0.size() + c.pass1.size()));
    }
}

TEST(SheetLayer, EveryLevelIsOutlinedOncePerPassAndLevelSixGetsItsDisc)
{
    RecordingPainter painter;
    walkSheets(inputsAt(100.0, 0.0), painter);
    EXPECT_EQ(painter.of(Event::Outline).size(), size_t(960));
    const auto discs = painter.of(Event::Disc);
    // At layerSplit 0 the split is 5, so level 6 is filled in pass 1 but not in pass 0. Expecting
    // 2 * 30 = 60 discs shows that a disc does not depend on its level being filled.
    ASSERT_EQ(discs.size(), size_t(kSheetPasses * kSheetCount));
    // Each disc follows the level-6 outline of its sheet and sits at the centre of that quad.
    for (size_t i = 0; i < painter.events.size(); ++i) {
        if (painter.events[i].kind != Event::Disc) continue;
        const Event& line = painter.events[i - 1];
        ASSERT_EQ(line.kind, Event::Outline);
        EXPECT_EQ(line.level, kDiscLevel);
        const Vec3& m = painter.events[i].corners[0];
        EXPECT_NEAR(m.x, (line.corners[0].x + line.corners[1].x + line.corners[2].x + line.corners[3].x) / 4, 1e-6);
    }
}

TEST(SheetLayer, LiftStaysInTheFirstCornerAndReachesTheOutline)
{
    SheetInputs in = inputsAt(90.0, -7);
    in.liftAmount = 1.0;
    RecordingPainter painter;
    walkSheets(in, painter);
    // Writing the bound as i + 1 keeps the look-ahead in range and avoids unsigned wrap-around if
    // nothing was recorded. The event after a fill is the outline of the same level.
    for (size_t i = 0; i + 1 < painter.events.size(); ++i) {
        const Event& fill = painter.events[i];
        if (fill.kind != Event::Fill) continue;
        const Event& line = painter.events[i + 1];
        EXPECT_EQ(line.corners[0].z, fill.corners[0].z);
        if (fill.level == 1) {
            EXPECT_FLOAT_EQ(fill.corners[0].z, 0.02f);   // level 0 lifts by 0
        } else if (fill.level > 1) {
            EXPECT_GT(fill.corners[0].z, 0.02f);   // carried and grown
        }
    }
}

TEST(SheetLayer, OutlinesAreThinOnlyBeyondLevelNineAndLevelsSevenAndEightPulse)
{
    RecordingPainter painter;
    walkSheets(inputsAt(61.8, -7), painter);   // frac(t / 2) = 0.9
    int thin = 0;
    for (const Event& e : painter.of(Event::Outline)) {
        if (e.thin) {
            ++thin;
            EXPECT_GT(e.level, 9);
            const bool cyan = e.colour.r == 0 && e.colour.g == 1 && e.colour.b == 1;
            const bool orange = e.colour.r == 1 && e.colour.g == 0.5 && e.colour.b == 0;
            EXPECT_TRUE(cyan || orange);
        } else if (e.level == 8) {
            EXPECT_NEAR(e.colour.r, 1.2, 1e-9);
            EXPECT_NEAR(e.colour.g, 0.6, 1e-9);
        } else if (e.level == 7) {
            EXPECT_NEAR(e.colour.g, 0.4, 1e-9);
            EXPECT_NEAR(e.colour.b, 0.8, 1e-9);
        } else {
            // This branch also covers levels above 9 that were not picked as thin; they are black
            // like the low levels.
            EXPECT_EQ(e.colour.r + e.colour.g + e.colour.b, 0.0);
        }
    }
    // Without this the colour checks for thin lines would pass even if no thin line were drawn.
    EXPECT_GT(thin, 0);
}

TEST(SheetLayer, LevelColoursAndFlicker)
{
    struct Case {
        int level, sheet;
        double green, t;
        SheetColour expected;
    };
    // In these cases the green input is added to the green channel at levels 6 and 2 (1 + 0.7 and
    // 0.6 + 0.7) but appears in blue at level 4. Levels 1, 3 and 5 share the ratio 1 : 1.2 : 1.4
    // scaled by one brightness, so 0.04 gives 0.04, 0.048, 0.056.
    const Case cases[] = {
        {6, 0, 0.7, 30, {1, 1.7, 0}},       {10, 0, 0.0, 30, {1, 1, 0}},   {2, 0, 0.7, 30, {0, 1.3, 0.6}},
        {4, 0, 0.7, 30, {1, 0, 0.7}},       {1, 0, 0.0, 5, {1, 1.2, 1.4}}, {3, 29, 0.0, 16, {0.04, 0.048, 0.056}},
        {5, 0, 0.0, 40, {0, 0, 0}},         {5, 0, 0.0, 60, {1, 1.2, 1.4}},   // flash at an even second
    };
    for (const Case& c : cases) {
        const SheetColour got = filledLevelColour(c.level, c.sheet, c.green, c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-9) << c.level << " " << c.t;
        EXPECT_NEAR(got.g, c.expected.g, 1e-9) << c.level << " " << c.t;
        EXPECT_NEAR(got.b, c.expected.b, 1e-9) << c.level << " " << c.t;
    }
    // The odd power keeps the sign of the wave: a trough gives a dark flash below zero.
    const double trough = 1.5 * std::numbers::pi / 80;
    EXPECT_NEAR(flicker(0, trough, 0), 0.5 - std::pow(1.03, 25), 1e-9);
    EXPECT_NEAR(flicker(0, 0, 0), 0.5, 1e-12);
}

TEST(SheetLayer, CounterIsTruncatedTo64BitsThenCutTo32)
{
    EXPECT_EQ(sheetCounter(1.0, 0, 0), 1316134912u);               // 10000000000000 mod 2^32
    EXPECT_EQ(sheetCounter(0.0, -420, 1), 4294967296u - 420u);     // negative counts wrap
    EXPECT_EQ(sheetCounter(0.0, -1, 0.5), 0u);                     // toward zero, not down
    // Both products are far beyond 64 bits, where a plain floating-point to integer cast is
    // undefined in C++; the two must still agree on one result.
    EXPECT_EQ(sheetCounter(0.0, 420, 1e300), sheetCounter(0.0, 420, 1e299));   // wild times stay defined
}

TEST(SheetLayer, WalkIgnoresWhatWasDrawnBefore)
{
    RecordingPainter first, second;
    seedRandom(12345);
    walkSheets(inputsAt(75.5, 1.2), first);
    // Leaves the generator at another position than the first walk started from. Equal results
    // therefore require the walk to seed for itself rather than continue the current sequence.
    for (int i = 0; i < 777; ++i) nextRandom();
    walkSheets(inputsAt(75.5, 1.2), second);
    ASSERT_EQ(first.events.size(), second.events.size());
    for (size_t i = 0; i < first.events.size(); ++i) {
        ASSERT_EQ(first.events[i].kind, second.events[i].kind);
        ASSERT_EQ(first.events[i].colour.r, second.events[i].colour.r);
        ASSERT_EQ(first.events[i].corners[2].y, second.events[i].corners[2].y);
    }
}

TEST(SheetLayer, CoarseLevelsReadTheHighBitsAndDriftSlowly)
{
    // Over one second a level-0 fold (bit 15) flips at most once per sheet
    // (once every 32768 / |rate| >= 78 s); the finest level changes many times.
    std::vector<Event> previous;
    int coarseChanges = 0, fineChanges = 0;
    for (int frame = 0; frame <= 60; ++frame) {
        RecordingPainter painter;
        walkSheets(inputsAt(50.0 + frame / 60.0, -7), painter);
        const std::vector<Event> outlines = painter.of(Event::Outline);
        if (!previous.empty()) {
            // Looks at pass 0 alone, since both passes fold alike. Sixty frame steps over 30
            // sheets give 1800 comparisons for the finest level.
            for (size_t i = 0; i < kLevelsPerPass; ++i) {
                const bool moved = outlines[i].corners[2].x != previous[i].corners[2].x ||
                                   outlines[i].corners[2].y != previous[i].corners[2].y;
                if (moved && outlines[i].level == 0) ++coarseChanges;
                // The finest quad lies inside all coarser ones, so it moves when any of the 16
                // fold bits changes, not just the lowest.
                if (moved && outlines[i].level == kFoldLevels - 1) ++fineChanges;
            }
        }
        previous = outlines;
    }
    // The bound is for all 30 sheets together, which is tighter than one flip per sheet.
    EXPECT_LE(coarseChanges, 1);
    EXPECT_GT(fineChanges, 300);
}

namespace {
// The 16 bits a sheet's folds read, recovered from its pass-0 outlines: with
// foldTurn 0 an even level that kept the upper half moves P0 up, an odd level
// that kept the right half moves P0 right.
uint32_t foldBitsOfSheet(int sheet, double t)
{
    SheetInputs in = inputsAt(t, -7);
    // With no turn the halves stay parallel to the axes, so a fold shows as a plain shift of
    // corner 0 in x or y.
    in.foldTurn = 0.0;
    RecordingPainter painter;
    walkSheets(in, painter);
    const std::vector<Event> outlines = painter.of(Event::Outline);
    uint32_t bits = 0;
    const Vec3* previous = kStartSquare;
    for (int level = 0; level < kFoldLevels; ++level) {
        const Event& e = outlines[sheet * kFoldLevels + level];
        // Keeping the lower or left half leaves corner 0 where it was. For 0xa324, which starts
        // 1010 in binary, corner 0 goes up from y = -1 to 0, stays, goes up to 0.5, then stays.
        const bool kept = level % 2 == 0 ? e.corners[0].y > previous[0].y : e.corners[0].x > previous[0].x;
        bits |= (kept ? 1u : 0u) << (kFoldLevels - 1 - level);
        // Points into the outlines vector, which must stay alive and unchanged until the loop
        // ends.
        previous = e.corners;
    }
    return bits;
}
}  // namespace

// Worked out by hand from the generator's formula: after seed 30000 + D and
// 1000 discarded draws, the rate is drawn first, then the start value.
// Sheet 0: rate = 140 * (6u - 3) = -254.4969, start u = 0.2885220;
// sheet 1: rate -139.5471, start 0.1106601. The folds read the low 16 bits of
// trunc(10000000000000 * start + rate * t).
TEST(SheetLayer, CountersFollowTheSeededDrawOrder)
{
    struct Case { int sheet; double t; uint32_t bits; };
    // Time 0 tests the start value alone and later times add the rate. For the first row
    // 3296830244 mod 65536 is 41764, or 0xa324. Sheet 1 loses 1395.47 counts in 10 s, which after
    // truncating the sum is 1395 here.
    const Case cases[] = {
        {0, 0.0, 0xa324},    // n = 3296830244
        {0, 10.0, 0x9933},   // n = 3296827699 (2545 counts less)
        {0, 50.0, 0x716f},   // n = 3296817519
        {1, 0.0, 0x943f},    // n = 2794558527
        {1, 10.0, 0x8ecc},   // n = 2794557132
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sheet " << c.sheet << " at " << c.t);
        EXPECT_EQ(foldBitsOfSheet(c.sheet, c.t), c.bits);
    }
}
