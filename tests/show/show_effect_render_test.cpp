// Whole frames of the show object rendered headless and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/gl.h"
#include "render/passes.h"
#include "render/picture_similarity.h"
#include "show/effect.h"
#include "show_effect_fixture.h"

namespace {

// The probe runs after each named step of render; these tests use it to paint a
// known grey on the window right before the grain and the fades, or to look at
// the shared generator around the zoom stack.
float paintGrey = 0.0f;
void paintBeforeFades(const char* step)
{
    if (std::strcmp(step, "glow layers") != 0) return;
    glClearColor(paintGrey, paintGrey, paintGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

uint32_t stateAfterSecondScene = 0;
uint32_t stateAfterZoomStack = 0;
void watchGenerator(const char* step)
{
    if (std::strcmp(step, "second scene") == 0) stateAfterSecondScene = randomState();
    if (std::strcmp(step, "zoom stack") == 0) stateAfterZoomStack = randomState();
}

uint32_t stateAfterDraws(uint32_t seed, int draws)
{
    seedRandom(seed);
    for (int i = 0; i < draws; ++i) nextRandom();
    return randomState();
}

}  // namespace

// The fade squares cover the whole window: black at 0.5 s and after 187.2 s,
// half-dark at 3 s, gone at 6 s.
TEST_F(ShowEffectGl, FadeInAndBlackOutCoverTheWholeWindow)
{
    startShow();
    struct Case {
        double t;
        int low, high;   // expected range of every channel of every pixel over grey 200
    };
    const Case cases[] = {{0.5, 0, 0}, {3.0, 98, 102}, {6.0, 199, 201}, {187.3, 0, 0}};
    paintGrey = 200.0f / 255.0f;
    effect->stepProbe = paintBeforeFades;
    for (const Case& c : cases) {
        renderUpTo(c.t, 1);
        std::vector<unsigned char> pixels = readWindow();
        int low = 255, high = 0;
        for (unsigned char p : pixels) {
            low = p < low ? p : low;
            high = p > high ? p : high;
        }
        EXPECT_GE(low, c.low) << "t = " << c.t;
        EXPECT_LE(high, c.high) << "t = " << c.t;
    }
}

// Without any painting, the real picture is black at 0.5 s and at 187.3 s and not
// at 176.7 s, when the red overlay shows in the middle.
TEST_F(ShowEffectGl, WindowIsBlackAtBothEnds)
{
    startShow();
    renderUpTo(0.5);
    EXPECT_EQ(brightest(readWindow()), 0);
    renderUpTo(187.3);
    EXPECT_EQ(brightest(readWindow()), 0);
    renderUpTo(176.7);
    EXPECT_GT(brightest(readWindow()), 40);
}

// The second scene seeds the generator; the zoom stack's shaking copies (from the
// fourth on) each draw two numbers: 10 copies at 175.7 s, one at 170 s.
TEST_F(ShowEffectGl, ZoomStackShakesFromTheSecondScenesSeed)
{
    startShow();
    effect->stepProbe = watchGenerator;
    renderUpTo(175.7, 1);
    EXPECT_EQ(stateAfterSecondScene, stateAfterDraws(10000, 0));
    EXPECT_EQ(stateAfterZoomStack, stateAfterDraws(10000, 2 * (10 - 3)));
    effect->stepProbe = watchGenerator;
    renderUpTo(170.0, 1);
    EXPECT_EQ(stateAfterZoomStack, stateAfterDraws(10000, 0));
}

// The render targets that carry a picture from frame to frame, set to black
// so that two renders start from the same state.
void clearFeedbackTargets(const ShowEffect& effect)
{
    const std::vector<unsigned char> black(1024 * 1024 * 4, 0);
    const int32_t slots[] = {effect.texScene, effect.texMain, effect.texBlurA, effect.texBlurB};
    const int sizes[] = {1024, 512, 128, 128};
    for (int i = 0; i < 4; ++i) {
        demoState.renderContext.bindTextureSlot(slots[i]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i], sizes[i], GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    }
}

// The window's picture is drawn in one draw, with one scene copy (before
// 172.7 s) or the zoom stack of several (three at 173.6 s, ten at 176 and
// 179 s, the copies shaking, and seven that coincide at 181 s, read once and
// counted seven times); from the same start it matches the copy-by-copy path
// (each scene copy, then each glow trail added) to within the rounding of the
// sum. A program's read of a copy may round a level apart from the textured
// square's, so n copies that read the same place may differ by n levels.
TEST_F(ShowEffectGl, TheOneDrawCompositeMatchesTheDrawByDrawPicture)
{
    startShow();
    ASSERT_NE(effect->composite.program, 0u) << "the composite program was not built";
    ASSERT_NE(effect->composite.stacks[0].program, 0u) << "the zoom stack's composite program was not built";
    const CompositeProgram composite = effect->composite;
    const struct {
        double t;
        int largest;
    } cases[] = {{10.0, 2}, {60.0, 2}, {140.0, 2}, {173.6, 3}, {176.0, 2}, {179.0, 2}, {181.0, 7}};
    for (const auto& [t, bound] : cases) {
        effect->composite = CompositeProgram{};
        clearFeedbackTargets(*effect);
        renderUpTo(t);
        const std::vector<unsigned char> apart = readWindow();
        effect->composite = composite;
        clearFeedbackTargets(*effect);
        renderUpTo(t);
        const std::vector<unsigned char> together = readWindow();
        int largest = 0;
        double total = 0.0;
        for (size_t i = 0; i < apart.size(); ++i) {
            const int difference = std::abs(apart[i] - together[i]);
            largest = std::max(largest, difference);
            total += difference;
        }
        EXPECT_GT(brightest(together), 100) << "t = " << t;
        EXPECT_LE(largest, bound) << "t = " << t;
        EXPECT_LT(total / static_cast<double>(apart.size()), 0.1) << "t = " << t;
    }
}

namespace {

std::vector<unsigned char> textureImage(int32_t slot, int side)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 4);
    demoState.renderContext.bindTextureSlot(slot);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The second scene's 800 x 600 image in texScene, as RGB.
std::vector<uint8_t> secondSceneImage(ShowEffect& effect)
{
    ViewTriple view{};
    view.eye = makeVec3(0, 0, 1);
    view.up = makeVec3(0, 1, 0);
    renderSceneToTexture(demoState.renderContext, demoState.pbuffer, secondSceneCallback, 0, view, view, 800,
                         effect.texScene);
    const std::vector<unsigned char> whole = textureImage(effect.texScene, 1024);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(whole[(static_cast<size_t>(y) * 1024 + x) * 4 + c]);
    return rgb;
}

}  // namespace

// The sheet layer drawn in depth order (opaque items kept and drawn by kind
// with the depth test, letters in place at their depth, adding decorations
// last) gives the main scene's image that drawing item by item gives: at
// times with faint zeros (30 s), photographs and digits (60-140 s) and the
// words of the credits (170 s).
TEST_F(ShowEffectGl, TheSheetLayerInDepthOrderMatchesItemByItem)
{
    startShow();
    ASSERT_NE(effect->sheetLayerProgram, 0u) << "the sheet layer's program was not built";
    const uint32_t program = effect->sheetLayerProgram;
    for (double t : {30.0, 60.0, 100.0, 140.0, 170.0}) {
        effect->sheetLayerProgram = 0;
        clearFeedbackTargets(*effect);
        renderUpTo(t, 1);
        const std::vector<unsigned char> byItem = textureImage(effect->texMain, 512);
        effect->sheetLayerProgram = program;
        clearFeedbackTargets(*effect);
        renderUpTo(t, 1);
        const std::vector<unsigned char> inDepthOrder = textureImage(effect->texMain, 512);
        int largest = 0, differing = 0;
        for (size_t i = 0; i < byItem.size(); i += 4)
            for (size_t c = 0; c < 3; ++c) {
                const int difference = std::abs(byItem[i + c] - inDepthOrder[i + c]);
                largest = std::max(largest, difference);
                differing += difference != 0;
            }
        EXPECT_GT(brightest(inDepthOrder), 100) << "t = " << t;
        EXPECT_LE(largest, 2) << "t = " << t;
        EXPECT_LT(differing, 100) << "t = " << t;
    }
}

// The second scene draws the main scene's image through the Enhance program
// (read slightly enlarged, as an enhanced copy of it was); the picture matches
// an enhanced copy drawn plainly but for the copy's softer edges (read at the
// copy's scale, SSIM 0.970 and a mean of 3.2 levels here; read unenlarged,
// 0.945 and 4.7). The whole frame, glow added, differs far less.
TEST_F(ShowEffectGl, TheSecondSceneEnhancesAsAnEnhancedCopyWould)
{
    startShow();
    ASSERT_EQ(effect->fragmentProgramsOk, 1) << "this card runs no effect programs";
    renderUpTo(140.0);
    const std::vector<unsigned char> scene = textureImage(effect->texMain, 512);

    const std::vector<uint8_t> drawnThrough = secondSceneImage(*effect);

    demoState.renderContext.bindTextureSlot(effect->texMain);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, scene.data());
    demoState.renderContext.sourceSize = 512;
    enhancePass(demoState.renderContext, demoState.pbuffer, effect->texMain, effect->texMain, effect->texBlurB, 512,
                1.0, 1, effect->progEnhance);
    effect->fragmentProgramsOk = 0;   // the copy is drawn as it is
    const std::vector<uint8_t> copied = secondSceneImage(*effect);
    effect->fragmentProgramsOk = 1;

    double total = 0.0;
    for (size_t i = 0; i < copied.size(); ++i) total += std::abs(copied[i] - drawnThrough[i]);
    EXPECT_GT(*std::max_element(copied.begin(), copied.end()), 100);
    EXPECT_GT(structuralSimilarity(copied, drawnThrough, 800, 600, 3), 0.96);
    EXPECT_LT(total / static_cast<double>(copied.size()), 4.0);
}
