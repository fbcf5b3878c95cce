#include <gtest/gtest.h>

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

// The title layer in the scene's projection: the group word and the title are
// up at 16 s, nothing is left at 40 s, the credits stand at 158 s; the layer
// leaves the matrix as it found it.
TEST_F(LetterFixture, TitleLayerFollowsItsTimetable)
{
    ASSERT_TRUE(makeFont().fontRead);
    ShowEffect effect;
    const char* credits[9] = {"Code", "Telko", " ", "Music", "Pelmar", " ", "Graphics", "Quarendel", "Lunmark 2006"};
    for (int n = 0; n < 9; ++n) effect.credits[n] = credits[n];
    auto frameAt = [&](double t) {
        beginFrame(1.0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(75.0, 1.0, 0.01, 80.0);
        glMatrixMode(GL_MODELVIEW);
        effect.time = t;
        const std::vector<double> before = modelview();
        drawTitles(*ctx, effect);
        EXPECT_EQ(modelview(), before) << t;
        return readFrame();
    };
    EXPECT_GT(litPixels(frameAt(16.0)), 2000);
    EXPECT_EQ(litPixels(frameAt(40.0)), 0);
    EXPECT_GT(litPixels(frameAt(158.0)), 500);
    EXPECT_TRUE(frameAt(12.5) == frameAt(12.5));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
