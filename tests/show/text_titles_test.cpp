#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "show/effect.h"
#include "show/text.h"
#include "text_fixture.h"

// The reveal ramp: 0 at the start, all letters in place 8 s later, gone again
// after 16 s and below zero from then on.
TEST(TitleRamp, Timetable)
{
    struct Case {
        double t, start, reveal;
    };
    const Case cases[] = {{0, kGroupWordStart, -3.5}, {7, kGroupWordStart, 0},  {11, kGroupWordStart, 2},
                          {15, kGroupWordStart, 4},   {19, kGroupWordStart, 2}, {23, kGroupWordStart, 0},
                          {30, kGroupWordStart, -3.5},  {17, kTitleWordStart, 4}, {158, kCreditsStart, 4},
                          {166, kCreditsStart, 0},    {167, kLastCreditStart, 4}, {175, kLastCreditStart, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(titleRamp(c.t, c.start), c.reveal) << c.t << " " << c.start;
}

namespace {
// The title layer drawn on its own in a perspective view like the scene's.
struct TitleLayer : LetterFixture {
    ShowEffect effect;

    void SetUp() override
    {
        LetterFixture::SetUp();
        ASSERT_TRUE(makeFont().fontRead);
        const char* credits[9] = {"Code", "Telko", " ", "Music", "Pelmar", " ", "Graphics", "Quarendel", "Lunmark 2006"};
        for (int n = 0; n < 9; ++n) effect.credits[n] = credits[n];
    }

    // The layer at time t; it must leave the matrix as it found it.
    std::vector<unsigned char> frameAt(double t, double fieldOfView = 75.0)
    {
        beginFrame(1.0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(fieldOfView, 1.0, 0.01, 80.0);
        glMatrixMode(GL_MODELVIEW);
        effect.time = t;
        const std::vector<double> before = modelview();
        drawTitles(*ctx, effect);
        EXPECT_EQ(modelview(), before) << t;
        return readFrame();
    }
};
}  // namespace

// The title layer in the scene's projection: the group word and the title are
// up at 16 s, nothing is left at 40 s, the credits stand at 158 s; the layer
// leaves the matrix as it found it.
TEST_F(TitleLayer, FollowsItsTimetable)
{
    EXPECT_GT(litPixels(frameAt(16.0)), 2000);
    EXPECT_EQ(litPixels(frameAt(40.0)), 0);
    EXPECT_GT(litPixels(frameAt(158.0)), 500);
    EXPECT_TRUE(frameAt(12.5) == frameAt(12.5));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {
enum class Ink { None, Blue, Green, Teal };

// The colour class of a row: which credit colour most of its coloured pixels have.
Ink rowInk(const std::vector<unsigned char>& rgb, int y)
{
    int counts[4] = {};
    for (int x = 0; x < LetterFixture::kSize; ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * LetterFixture::kSize + x) * 3];
        const auto near = [p](int r, int g, int b) {
            return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
        };
        if (near(51, 77, 179)) ++counts[1];        // (0.2, 0.3, 0.7)
        else if (near(77, 153, 51)) ++counts[2];   // (0.3, 0.6, 0.2)
        else if (near(51, 102, 128)) ++counts[3];  // (0.2, 0.4, 0.5)
    }
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (counts[i] > counts[best]) best = i;
    return static_cast<Ink>(best);
}

// The colour classes from the top of the frame down, each run of rows counted
// once; runs of a few rows (one line's tall letters reaching into the next) are skipped.
std::vector<Ink> inksFromTheTop(const std::vector<unsigned char>& rgb)
{
    std::vector<std::pair<Ink, int>> runs;
    for (int y = LetterFixture::kSize - 1; y >= 0; --y) {
        const Ink ink = rowInk(rgb, y);
        if (!runs.empty() && runs.back().first == ink) ++runs.back().second;
        else runs.push_back({ink, 1});
    }
    std::vector<Ink> inks;
    for (const auto& [ink, rows] : runs)
        if (ink != Ink::None && rows >= 4 && (inks.empty() || inks.back() != ink)) inks.push_back(ink);
    return inks;
}
}  // namespace

// The credit lines stand one under the other from line 0 at the top to line 7
// at the bottom, the name lines (1, 4, 7) green and the others blue, the two
// blank lines leaving gaps; the last line comes later, alone, in the middle and teal.
TEST_F(TitleLayer, CreditLinesStandInOrderInTheirColours)
{
    const std::vector<unsigned char> lines = frameAt(158.0, 35.0);   // lines 0 to 7 in place, line 8 not yet
    EXPECT_EQ(inksFromTheTop(lines), (std::vector<Ink>{Ink::Blue, Ink::Green, Ink::Blue, Ink::Green, Ink::Blue, Ink::Green}));
    // Line 0 sits 2.25 units above the centre, line 7 1.6875 below (34 pixels a unit here).
    int topRow = -1, bottomRow = LetterFixture::kSize;
    for (int y = 0; y < kSize; ++y)
        if (rowInk(lines, y) != Ink::None) {
            topRow = std::max(topRow, y);
            bottomRow = std::min(bottomRow, y);
        }
    EXPECT_GT(topRow, 128 + 60);
    EXPECT_LT(bottomRow, 128 - 50);

    const std::vector<unsigned char> last = frameAt(167.0, 35.0);   // line 8 in place, the others gone
    EXPECT_EQ(inksFromTheTop(last), (std::vector<Ink>{Ink::Teal}));
    EXPECT_EQ(rowInk(last, 128 + 3), Ink::Teal);
}
