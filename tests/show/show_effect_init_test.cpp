// The show object's initialisation, and the glow it falls back to on a card
// without fragment programs.
#include <gtest/gtest.h>

#include <vector>

#include "render/gl.h"
#include "show/effect.h"
#include "show_effect_fixture.h"

namespace {

GLint wrapOf(int32_t slot, GLenum direction)
{
    demoState.renderContext.bindTextureSlot(slot);
    GLint mode = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, direction, &mode);
    return mode;
}

// The lower-left 800 x 600 part of a render target, or all of it when smaller.
int brightestTexel(int32_t slot, int size)
{
    demoState.renderContext.bindTextureSlot(slot);
    std::vector<unsigned char> texels(size * size * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return brightest(texels);
}

}  // namespace

TEST_F(ShowEffectGl, InitFillsTheSlotPlanWordsAndCredits)
{
    startShow();
    ShowEffect& e = *effect;
    EXPECT_EQ(e.time, 0.0);
    EXPECT_EQ((std::vector<int32_t>{e.texScene, e.texBlurA, e.texBlurB, e.texMain}),
              (std::vector<int32_t>{0, 1, 2, 20}));
    EXPECT_EQ((std::vector<int32_t>{e.progBlur, e.progEnhance, e.progBlurCircular}), (std::vector<int32_t>{0, 12, 2}));

    // texMain repeats at its edges; the other three targets clamp.
    EXPECT_EQ(wrapOf(e.texMain, GL_TEXTURE_WRAP_S), GL_REPEAT);
    for (int32_t slot : {e.texScene, e.texBlurA, e.texBlurB}) {
        EXPECT_EQ(wrapOf(slot, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << slot;
        EXPECT_EQ(wrapOf(slot, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE) << slot;
    }

    // Every slot holds its own texture, the bird frames loaded twice included.
    const uint32_t* ids = demoState.renderContext.textureIds;
    for (int32_t slot : {11, 200, 213, 300, 303, 400, 420}) EXPECT_NE(ids[slot], 0u) << slot;
    EXPECT_NE(ids[208], ids[206]);
    EXPECT_NE(ids[213], ids[201]);

    // With fragment programs the three effect programs are loaded.
    for (int32_t program : {e.progBlur, e.progEnhance, e.progBlurCircular})
        EXPECT_NE(demoState.renderContext.cgPrograms[program], 0u) << program;

    EXPECT_EQ(e.wordsA, (std::vector<std::string>{"Prison", "Monastery", "Prisoner", "Monk", "Cloister", "Cave",
                                                  "Tolmire"}));
    EXPECT_EQ(e.wordsB, (std::vector<std::string>{"Free", "Release", "Escape", "Wake"}));
    EXPECT_EQ(e.credits[1], "Telko");
    EXPECT_EQ(e.credits[2], " ");
    EXPECT_EQ(e.credits[8], "Lunmark 2006");
}

// No effect file is opened; the plain feedback pass still builds the glow trail
// in texBlurA (the red overlay of 176.7 s shows there), texBlurB stays black.
TEST_F(ShowEffectGl, WithoutFragmentProgramsTheFallbackGlowRuns)
{
    startShow(0);
    for (int32_t program : {effect->progBlur, effect->progEnhance, effect->progBlurCircular})
        EXPECT_EQ(demoState.renderContext.cgPrograms[program], 0u) << program;
    renderUpTo(176.7, 4);
    EXPECT_GT(brightestTexel(effect->texBlurA, 128), 10);
    EXPECT_EQ(brightestTexel(effect->texBlurB, 128), 0);
    EXPECT_GT(brightest(readWindow()), 40);
}
