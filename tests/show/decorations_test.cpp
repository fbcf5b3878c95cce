#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "show/decorations.h"
#include "show/effect.h"
#include "show/text.h"
#include "text_fixture.h"

namespace {

struct DecorationFixture : LetterFixture {
    ShowEffect effect;
    Vec3 corners[4] = {makeVec3(-0.5f, -0.5f, 0.1f), makeVec3(0.5f, -0.5f, 0), makeVec3(0.5f, 0.5f, 0),
                       makeVec3(-0.5f, 0.5f, 0)};

    void SetUp() override
    {
        LetterFixture::SetUp();
        ASSERT_TRUE(makeFont().fontRead);
        effect.wordsA = {"Prison", "Monastery", "Prisoner", "Monk", "Cloister", "Cave", "Tolmire"};
        effect.wordsB = {"Free", "Release", "Escape", "Wake"};
    }

    // Generator draws one call of drawDecorations takes from the stream seeded with `seed`.
    int drawsOf(double t, int sheet, int level, uint32_t seed)
    {
        effect.time = t;
        beginFrame(1.0);
        seedRandom(seed);
        const std::vector<double> before = modelview();
        drawDecorations(*ctx, effect, sheet, level, corners);
        EXPECT_EQ(modelview(), before);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        return drawsBetween(seed, randomState());
    }
};

}  // namespace

TEST(DecorationBlocks, WordsOfTheFirstListOnlyOnSheets24To29AtLevel10)
{
    for (double t : {15.0, 15.5, 100.0, 165.9, 166.0}) {
        for (int sheet = 0; sheet < 30; ++sheet) {
            for (int level = 0; level < 16; ++level) {
                const bool expected = t > 15 && t < 166 && sheet >= 24 && level == 10;
                EXPECT_EQ(decorationBlocks(t, sheet, level).wordA, expected) << t << " " << sheet << " " << level;
            }
        }
    }
    // The bounds of the other blocks belong to their stretches as written.
    EXPECT_TRUE(decorationBlocks(164.0, 16, 7).wordB);
    EXPECT_TRUE(decorationBlocks(164.0, 16, 8).wordB);
    EXPECT_FALSE(decorationBlocks(163.99, 29, 8).wordB);
    EXPECT_FALSE(decorationBlocks(170.0, 15, 8).wordB);
    EXPECT_FALSE(decorationBlocks(12.0, 0, 11).digit);
    EXPECT_TRUE(decorationBlocks(177.9, 0, 11).digit);
    EXPECT_TRUE(decorationBlocks(0.0, 0, 2).glowingZero);
    EXPECT_FALSE(decorationBlocks(176.0, 0, 0).glowingZero);
}

TEST(DecorationBlocks, PictureGroupsStepFasterTowardsTheEnd)
{
    const std::pair<double, int64_t> cases[] = {{0, 0},     {10.3, 41},   {15, 0},       {100, 0},     {140, 0},
                                                {150.3, 300}, {162.5, 650}, {174.5, 2094}, {177.5, 3017}};
    for (const auto& [t, offset] : cases) EXPECT_EQ(photographGroupOffset(t), offset) << t;
}

// Level 3 takes its extra draw whatever the time and the sheet; with no
// picture to lay (sheet 15 and below) that draw is all it takes.
TEST_F(DecorationFixture, LevelThreeAlwaysTakesItsPictureDraw)
{
    for (double t : {0.0, 5.0, 12.0, 30.0, 100.0, 177.0})
        for (uint32_t seed : {1u, 2u, 3u}) EXPECT_EQ(drawsOf(t, 5, 3, seed), 1) << t;

    // Sheet 20 after 20 s: the pictures come when that draw is 1 mod 3, and then
    // take three discarded draws, four for the wobble and five per picture.
    int shown = 0, notShown = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        seedRandom(seed);
        const bool pictures = nextRandom() % 3 == 1;
        (pictures ? shown : notShown)++;
        EXPECT_EQ(drawsOf(30.0, 20, 3, seed), pictures ? 1 + 3 + 4 + 3 * 5 : 1) << seed;
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(notShown, 0);
    EXPECT_EQ(drawsOf(5.0, 20, 3, 7), 1 + 3 + 4 + 3 * 5);   // early in the show always
    EXPECT_EQ(drawsOf(5.0, 20, 5, 7), 0);                   // level 5 waits for 20 s
    EXPECT_EQ(drawsOf(25.0, 20, 5, 7), 3 + 4 + 3 * 5);
}

// Each block takes its draws in order: the word's index and speed, then four per letter.
TEST_F(DecorationFixture, WordsDigitsAndZerosTakeTheirDraws)
{
    for (uint32_t seed : {11u, 12u, 13u}) {
        seedRandom(seed);
        const std::string& word = effect.wordsA[nextRandom() % 7];
        EXPECT_EQ(drawsOf(50.0, 25, 10, seed), 2 + 4 * static_cast<int>(word.size())) << seed;
        seedRandom(seed);
        nextRandom();   // cyan or yellow
        const std::string& wordB = effect.wordsB[nextRandom() % 4];
        EXPECT_EQ(drawsOf(164.0, 20, 8, seed), 3 + 4 * static_cast<int>(wordB.size())) << seed;
    }
    EXPECT_EQ(drawsOf(50.0, 0, 11, 3), 1);   // the digit
    EXPECT_EQ(drawsOf(5.0, 0, 1, 3), 2);     // the glowing zero turns but writes nothing before 10 s
    EXPECT_EQ(litPixels(readFrame()), 0);
    EXPECT_EQ(drawsOf(50.0, 0, 1, 3), 2);
    EXPECT_GT(litPixels(readFrame()), 0);
    EXPECT_EQ(drawsOf(50.0, 0, 9, 3), 0);    // a level with nothing on it
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The pictures of one level, read back. After seed 194 (worked out by hand from
// the generator's formula: three discarded draws, four for the wobble, then per
// picture r, q1, q2, q3 and the mirror draw) the first picture comes from group
// 2, so slot 400 + 3 * 2 + 0 = 406, tinted (q3 + 0.4, q2 + 0.4, q1 + 0.4) =
// (0.7030, 0.9351, 0.4743), and its mirror draw (0.118) turns the picture round;
// trunc(t - 0.1 * sheet) turns it back when odd (sheet 20: 99) and not when even
// (sheet 16: 100). Only slot 406 holds a picture (white on its left half); at
// t = 101.998 the wobble has died out and the groups stand still. The same
// holds picture by picture and with the three pictures in one draw.
TEST_F(DecorationFixture, PicturesComeFromTheirGroupsSlotWithTheirTintAndMirror)
{
    for (int slot = kPhotographSlotBase; slot < kPhotographSlotBase + 21; ++slot) {
        ctx->createRenderTarget(slot, 8, 8);
        unsigned char texels[8 * 8 * 3] = {};
        if (slot == 406)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c) texels[(y * 8 + x) * 3 + c] = 255;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGB, GL_UNSIGNED_BYTE, texels);
    }
    struct Case { int sheet; bool litOnTheLeft; bool oneDraw; };
    for (const Case& c : {Case{20, true, false}, Case{16, false, false}, Case{20, true, true}, Case{16, false, true}}) {
        SCOPED_TRACE(testing::Message() << "sheet " << c.sheet << (c.oneDraw ? ", one draw" : ", picture by picture"));
        effect.photographs = c.oneDraw ? buildPhotographProgram() : PhotographProgram{};
        ASSERT_EQ(effect.photographs.program != 0, c.oneDraw) << "the photographs' program was not built";
        effect.time = 101.998;
        beginFrame(1.0);   // the quad (-0.5 .. 0.5) covers pixels 64 .. 191
        seedRandom(194);
        drawDecorations(*ctx, effect, c.sheet, 5, corners);
        const std::vector<unsigned char> frame = readFrame();
        const int litX = c.litOnTheLeft ? 96 : 160, darkX = c.litOnTheLeft ? 160 : 96;
        const unsigned char* p = &frame[(128 * kSize + litX) * 3];
        EXPECT_NEAR(p[0], 0.7030 * 255, 2);
        EXPECT_NEAR(p[1], 0.9351 * 255, 2);
        EXPECT_NEAR(p[2], 0.4743 * 255, 2);
        EXPECT_FALSE(lit(frame, darkX, 128));
        if (effect.photographs.program != 0) glDeleteProgram(effect.photographs.program);
        effect.photographs = PhotographProgram{};
    }
}

// The second list's words are turned a quarter turn: they stand upright.
TEST_F(DecorationFixture, WordsOfTheSecondListStandUpright)
{
    effect.time = 170.0;   // fully revealed
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        beginFrame(0.5);
        seedRandom(seed);
        drawDecorations(*ctx, effect, 20, 7, corners);
        const std::vector<unsigned char> frame = readFrame();
        int left = kSize, right = -1, bottom = kSize, top = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (lit(frame, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::min(bottom, y);
                    top = std::max(top, y);
                }
        ASSERT_GE(right, left) << "nothing written";
        EXPECT_GT(top - bottom, 2 * (right - left));
    }
}

// Words are text: a "%" in a word is a letter like any other (four draws each),
// and an empty list takes the block's draws and draws nothing.
TEST_F(DecorationFixture, WordsAreDrawnAsTextNotAsFormats)
{
    effect.wordsA = {"100%%"};
    effect.wordsB = {"%s%d%%"};
    EXPECT_EQ(drawsOf(50.0, 25, 10, 5), 2 + 4 * 5);
    EXPECT_GT(litPixels(readFrame()), 0);
    EXPECT_EQ(drawsOf(165.0, 20, 8, 5), 3 + 4 * 6);

    effect.wordsA.clear();
    EXPECT_EQ(drawsOf(50.0, 25, 10, 5), 2);
    EXPECT_EQ(litPixels(readFrame()), 0);
}
