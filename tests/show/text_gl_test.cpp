#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "show/text.h"
#include "text_fixture.h"

namespace {

void seedLikeTheTitle()
{
    seedRandom(4000);
    for (int i = 0; i < 1000; ++i) nextRandom();
}

}  // namespace

TEST_F(LetterFixture, RevealAtOrBelowZeroDrawsNothingButTakesFourDrawsPerLetter)
{
    ASSERT_TRUE(makeFont().fontRead);
    for (double reveal : {0.0, -3.0}) {
        beginFrame(4.0);
        const std::vector<double> before = modelview();
        seedRandom(77);
        drawRevealText(*ctx, reveal, "Tolmire");
        EXPECT_EQ(drawsBetween(77, randomState()), 4 * 7) << reveal;
        EXPECT_EQ(litPixels(readFrame()), 0) << reveal;
        EXPECT_EQ(modelview(), before) << reveal;
    }
    beginFrame(4.0);   // the same text in place shows up (the frame itself works)
    drawRevealText(*ctx, 4.0, "Tolmire");
    EXPECT_GT(litPixels(readFrame()), 500);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LetterFixture, BlankAdvancesThePenButDrawsNothing)
{
    ASSERT_TRUE(makeFont().fontRead);
    const float advance = ctx->glyphMetrics[static_cast<int>(' ')].gmfCellIncX;
    EXPECT_GT(advance, 0.1f);
    EXPECT_LT(advance, 0.6f);

    beginFrame(2.0);
    drawText(*ctx, " ");
    seedRandom(5);
    drawRevealText(*ctx, 4.0, " ");
    EXPECT_EQ(litPixels(readFrame()), 0);

    glLoadIdentity();
    glCallList(ctx->fontListBase + ' ');   // the list moves the pen by the advance
    EXPECT_NEAR(modelview()[12], advance, 1e-6);
    glLoadIdentity();
}

TEST_F(LetterFixture, SameSeedAndRevealDrawTheSameLetters)
{
    ASSERT_TRUE(makeFont().fontRead);
    auto frameAt = [&](double reveal) {
        beginFrame(4.0);
        seedLikeTheTitle();
        drawRevealText(*ctx, reveal, "Tolmire");
        return readFrame();
    };
    std::vector<unsigned char> upright = frameAt(4.0);
    for (double reveal : {0.7, 1.5, 2.5}) {
        const std::vector<unsigned char> first = frameAt(reveal);
        beginFrame(4.0);   // something else in between, with another stream
        seedRandom(1);
        drawRevealText(*ctx, 1.5, "Monastery");
        const std::vector<unsigned char> second = frameAt(reveal);
        EXPECT_GT(litPixels(first), 50) << reveal;
        EXPECT_TRUE(first == second) << reveal;
        EXPECT_FALSE(first == upright) << reveal;
    }
}

// The counter of an "o" (or "O") stays background while its ring is drawn, in
// the show's font and in three other real fonts.
TEST_F(LetterFixture, LettersKeepTheirHoles)
{
    for (const std::string& font : letterTestFonts()) {
        ASSERT_TRUE(makeFont(font).fontRead) << font;
        for (unsigned char c : {'o', 'O'}) {
            const GlyphMetrics& g = ctx->glyphMetrics[c];
            constexpr double kHalfWidth = 0.6;   // about 213 pixels to the em
            beginFrame(kHalfWidth);
            const char text[2] = {static_cast<char>(c), '\0'};
            drawText(*ctx, "%s", text);
            const std::vector<unsigned char> frame = readFrame();
            // Where drawText puts the glyph: centred by its advance, nudged by 0.03.
            const double centreX = -0.5 * g.gmfCellIncX + 0.03 + g.gmfptGlyphOriginX + 0.5 * g.gmfBlackBoxX;
            const double centreY = g.gmfptGlyphOriginY - 0.5 * g.gmfBlackBoxY;
            const int px = static_cast<int>((centreX + kHalfWidth) / (2 * kHalfWidth) * kSize);
            const int py = static_cast<int>((centreY + kHalfWidth) / (2 * kHalfWidth) * kSize);
            ASSERT_TRUE(px > 0 && px < kSize && py > 0 && py < kSize) << font << " " << c;
            EXPECT_FALSE(lit(frame, px, py)) << font << " " << c;
            bool litLeft = false, litRight = false;
            for (int x = 0; x < px; ++x) litLeft = litLeft || lit(frame, x, py);
            for (int x = px + 1; x < kSize; ++x) litRight = litRight || lit(frame, x, py);
            EXPECT_TRUE(litLeft && litRight) << font << " " << c;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Characters without a list, over-long texts, a null text and a missing font
// draw nothing (or only what fits) and never disturb the layout's bookkeeping.
TEST_F(LetterFixture, TextsTheFontCannotDrawAreSafe)
{
    beginFrame(4.0);   // before the font is made: nothing to call
    drawText(*ctx, "Tolmire");
    EXPECT_EQ(litPixels(readFrame()), 0);

    ASSERT_TRUE(makeFont().fontRead);
    beginFrame(4.0);
    seedRandom(9);
    drawRevealText(*ctx, 4.0, "{|}~\x7f\xff");
    EXPECT_EQ(drawsBetween(9, randomState()), 4 * 6);
    drawText(*ctx, nullptr);
    seedRandom(9);
    drawRevealText(*ctx, 4.0, nullptr);
    EXPECT_EQ(randomState(), 9u);
    EXPECT_EQ(litPixels(readFrame()), 0);

    const std::string longText(300, 'x');
    seedRandom(9);
    beginFrame(4.0);
    drawRevealText(*ctx, 0.0, "%s", longText.c_str());
    EXPECT_EQ(drawsBetween(9, randomState(), 2000), 4 * 255);   // formatted into 255 characters
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LetterFixture, MissingOrBrokenFontIsReportedAndLettersStillAdvance)
{
    const std::string notAFont = std::string(TOLMIRE_BINARY_DIR) + "/letters_not_a_font.ttf";
    {
        FILE* file = std::fopen(notAFont.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("this is not a font\n", file);
        std::fclose(file);
    }
    for (const std::string& path : {std::string(TOLMIRE_BINARY_DIR) + "/no/such/font.ttf", notAFont}) {
        testing::internal::CaptureStderr();
        const OutlineFontReport report = makeFont(path);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(report.fontRead) << path;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_NE(ctx->fontListBase, 0u);
        EXPECT_FLOAT_EQ(ctx->glyphMetrics[static_cast<int>('T')].gmfCellIncX, 0.5f);
        beginFrame(4.0);
        drawText(*ctx, "Tolmire");
        glLoadIdentity();
        glCallList(ctx->fontListBase + 'T');
        EXPECT_NEAR(modelview()[12], 0.5, 1e-6);
        glLoadIdentity();
        EXPECT_EQ(litPixels(readFrame()), 0);
    }
    std::remove(notAFont.c_str());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A letter drawn in one colour with nothing blended comes from the lists
// without back faces: from the front, aslant and from behind it covers the
// pixels the whole solid covers. With blending on, the whole solid is drawn:
// added in a faint colour, its front and back faces add up where they overlap.
TEST_F(LetterFixture, OpaqueLettersWithoutBackFacesCoverWhatTheWholeSolidCovers)
{
    ASSERT_TRUE(makeFont().fontRead);
    // With blending, blending is on but each draw replaces what is there.
    auto drawWord = [&](double turnY, double tiltX, bool blending) {
        beginPerspectiveFrame();
        glTranslated(0.0, 0.0, -3.0);
        glRotated(tiltX, 1.0, 0.0, 0.0);
        glRotated(turnY, 0.0, 1.0, 0.0);
        glScaled(0.6, 0.6, 6.0);   // deep letters show their walls
        glColor3f(1.0f, 1.0f, 0.0f);
        if (blending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ZERO);
        }
        drawText(*ctx, "Release 0");
        glDisable(GL_BLEND);
        return readFrame();
    };
    for (const double turn : {0.0, 35.0, 80.0, 150.0, 200.0}) {
        const std::vector<unsigned char> opaque = drawWord(turn, 25.0, false);
        const std::vector<unsigned char> solid = drawWord(turn, 25.0, true);
        EXPECT_GT(litPixels(solid), 500) << "turned " << turn;
        int differing = 0;
        for (size_t i = 0; i < opaque.size(); i += 3) differing += opaque[i] != solid[i] || opaque[i + 1] != solid[i + 1];
        EXPECT_EQ(differing, 0) << "turned " << turn;
    }
    // Added head-on without perspective, the walls are edge-on: only the back
    // face doubles the front's 0.2.
    beginFrame(2.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.2f, 0.2f, 0.2f);
    drawText(*ctx, "0");
    glDisable(GL_BLEND);
    const std::vector<unsigned char> added = readFrame();
    EXPECT_GE(*std::max_element(added.begin(), added.end()), 100) << "front and back no longer add up";
}

// The box round a letter holds every pixel drawText lights for it, turned
// deep and seen in perspective; head-on it fits closely: each side of the box's
// window rectangle has a lit pixel within the box's growth and its depth's
// perspective (under 10 pixels here, where half the letter's advance is 50).
TEST_F(LetterFixture, TheLetterBoxHoldsTheDrawnLetterClosely)
{
    ASSERT_TRUE(makeFont().fontRead);
    Vec3 box[8];
    letterBox(*ctx, '0', box);
    for (const double turn : {0.0, 30.0, 160.0}) {
        beginPerspectiveFrame();
        glTranslated(0.0, 0.0, -2.0);
        glRotated(turn, 0.3, 1.0, 0.2);
        glScaled(1.5, 1.5, turn == 0.0 ? 1.5 : 9.0);   // turned, deep: the walls reach well out
        drawText(*ctx, "0");
        const std::vector<unsigned char> frame = readFrame();
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
        for (const Vec3& corner : box) {
            GLdouble x = 0, y = 0, z = 0;
            gluProject(corner.x, corner.y, corner.z, model, projection, viewport, &x, &y, &z);
            left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
        }
        int litLeft = kSize, litRight = -1, litBottom = kSize, litTop = -1, outside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (!lit(frame, x, y)) continue;
                litLeft = std::min(litLeft, x), litRight = std::max(litRight, x);
                litBottom = std::min(litBottom, y), litTop = std::max(litTop, y);
                outside += x + 0.5 < left || x + 0.5 > right || y + 0.5 < bottom || y + 0.5 > top;
            }
        ASSERT_GE(litRight, 0) << "turned " << turn << ": nothing drawn";
        EXPECT_EQ(outside, 0) << "turned " << turn;
        if (turn != 0.0) continue;
        EXPECT_LT(litLeft - left, 10.0);
        EXPECT_LT(right - litRight, 10.0);
        EXPECT_LT(litBottom - bottom, 10.0);
        EXPECT_LT(top - litTop, 10.0);
    }
}
