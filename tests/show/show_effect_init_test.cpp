// The show object's initialisation, and the glow it falls back to on a card
// without fragment programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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

// Every texture the show loads, in load order, with the film texture the
// start-up loads first: the blob, the 21 pictures by group, the 14 wing-beat
// frames (six files twice), the four letter textures with alpha.
TEST_F(ShowEffectGl, InitLoadsFortyTexturesInTheirOrderAndSlots)
{
    startShow();
    std::vector<std::pair<std::string, int32_t>> expected = {{"textures/superfilm3.jpg", 90000},
                                                             {"textures/blob41b.jpg", 11}};
    for (int g = 1; g <= 7; ++g)
        for (int i = 1; i <= 3; ++i)
            expected.push_back({"textures/" + std::to_string(g) + "-" + std::to_string(i) + ".jpg", 400 + 3 * (g - 1) + (i - 1)});
    const int birdFiles[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1};
    for (int slot = 0; slot < 14; ++slot)
        expected.push_back({"textures/bird" + std::to_string(birdFiles[slot]) + ".jpg", 200 + slot});
    for (const auto& [name, slot] : {std::pair<const char*, int32_t>{"textures/6a.jpg", 300}, {"textures/6dota.jpg", 301},
                                     {"textures/7a.jpg", 302}, {"textures/7dota.jpg", 303}})
        expected.push_back({name, slot});

    std::vector<std::pair<std::string, int32_t>> loaded;
    for (const AssetRecord& record : demoState.assets) loaded.push_back({record.name, record.index});
    EXPECT_EQ(loaded.size(), 41u);
    EXPECT_EQ(loaded, expected);
}

// The way back of the wing beat: slots 208 to 213 hold the pictures of 206
// down to 201, each in a texture of its own.
TEST_F(ShowEffectGl, BirdSlotsTwoHundredEightOnRepeatTheFramesBackwards)
{
    startShow();
    const auto texels = [](int32_t slot) {
        demoState.renderContext.bindTextureSlot(slot);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    for (int32_t slot = 208; slot <= 213; ++slot) {
        SCOPED_TRACE(slot);
        const int32_t forward = 414 - slot;   // 206 .. 201
        EXPECT_NE(demoState.renderContext.textureIds[slot], demoState.renderContext.textureIds[forward]);
        const std::vector<unsigned char> back = texels(slot);
        ASSERT_FALSE(back.empty());
        EXPECT_TRUE(back == texels(forward));
        EXPECT_FALSE(back == texels(forward + 1));   // neighbouring frames differ
    }
}

// A card classed as slow (5200) gets the simpler enhance program; every other
// card the full one. Seen in a data folder where the full program's file is
// broken: only the card that reads the simpler file gets a working program.
class EnhanceChoice : public ShowEffectGl {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        ShowEffectGl::SetUp();
        namespace fs = std::filesystem;
        folder = fs::temp_directory_path() / ("enhance_choice_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "cgeffects");
        for (const char* entry : {"textures", "try1.rcc", "try2.rcc", "try3.rcc"})
            fs::create_symlink(fs::path(TOLMIRE_BINARY_DIR "/data") / entry, folder / entry);
        for (const char* file : {"fragment_Blur256.glsl", "fragment_Blur_circular.glsl", "fragment_Enhance5200.glsl"})
            fs::copy_file(fs::path(TOLMIRE_BINARY_DIR "/data/cgeffects") / file, folder / "cgeffects" / file);
        std::FILE* broken = std::fopen((folder / "cgeffects/fragment_Enhance2.glsl").c_str(), "w");
        ASSERT_NE(broken, nullptr);
        std::fputs("this is not a fragment program\n", broken);
        std::fclose(broken);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    void TearDown() override
    {
        ShowEffectGl::TearDown();
        std::filesystem::remove_all(folder);
    }

    void expectEnhanceLoaded(int gpuClass, bool loaded)
    {
        testing::internal::CaptureStderr();   // the broken file's compiler messages
        startShow(1, gpuClass);
        testing::internal::GetCapturedStderr();
        const uint32_t* programs = demoState.renderContext.cgPrograms;
        EXPECT_EQ(programs[effect->progEnhance] != 0, loaded);
        EXPECT_NE(programs[effect->progBlur], 0u);
        EXPECT_NE(programs[effect->progBlurCircular], 0u);
    }
};

TEST_F(EnhanceChoice, SlowCardLoadsTheSimplerEnhanceProgram) { expectEnhanceLoaded(5200, true); }

TEST_F(EnhanceChoice, OtherCardsLoadTheFullEnhanceProgram) { expectEnhanceLoaded(0, false); }
