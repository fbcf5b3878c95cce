// Headless set-up shared by the show-object GL tests: an 800 x 600 window
// context, the offscreen buffer, the film texture and an initialised
// ShowEffect on the generated data folder, as the start-up leaves them.
#pragma once
#include <memory>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "assets/textures.h"
#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/startup.h"
#include "show/effect.h"

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

inline bool generatedDataPresent()
{
    return std::filesystem::exists(TOLMIRE_BINARY_DIR "/data/textures/1-1.jpg");
}

// Reads the window's back buffer (the frame render has just drawn) as RGB rows.
inline std::vector<unsigned char> readWindow()
{
    std::vector<unsigned char> pixels(kWindowWidth * kWindowHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

inline int brightest(const std::vector<unsigned char>& pixels)
{
    int most = 0;
    for (unsigned char p : pixels) most = p > most ? p : most;
    return most;
}

class ShowEffectGl : public testing::Test {
protected:
    HeadlessGl gl;
    std::unique_ptr<ShowEffect> owned;   // the show keeps its effect to the end; a test frees it
    ShowEffect* effect = nullptr;
    FrameInputs centred;   // cursor at the centre, no wheel

    void SetUp() override
    {
        ASSERT_TRUE(generatedDataPresent()) << "no generated data in " TOLMIRE_BINARY_DIR "/data";
        demoState = DemoState{};   // no programs or textures left in the render context by an earlier test
        ASSERT_TRUE(openHeadlessGl(kWindowWidth, kWindowHeight, gl));
        ASSERT_EQ(chdir(TOLMIRE_BINARY_DIR "/data"), 0);
    }

    // fragmentPrograms: what the start-up would store; -1 = what this card offers.
    // gpuClass: the card class to init with; -1 = what the card check found.
    void startShow(int fragmentPrograms = -1, int gpuClass = -1)
    {
        setBatchMode(true);
        RenderContext& context = demoState.renderContext;
        context.windowDc = gl.window;
        demoState.pbuffer.createOffscreenBuffer();
        context.checkGraphicsCard();
        if (gpuClass >= 0) context.gpuClass = gpuClass;
        bool capable = hasFragmentPrograms(currentDriverTexts());
        loadFilmTexture(context);
        owned = std::make_unique<ShowEffect>();
        effect = owned.get();
        demoState.showEffect = effect;
        effect->fragmentProgramsOk = fragmentPrograms < 0 ? (capable ? 1 : 0) : fragmentPrograms;
        effect->init(context);
        context.createOutlineFont();
    }

    // Renders frames at 1/30 s steps so that the last one is drawn at effect time t
    // (earlier frames let the glow trails build up).
    void renderUpTo(double t, int frames = 3)
    {
        double delta = 1.0 / 30.0;
        double start = t - delta * frames;
        effect->setTime(start);
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) delta = t - effect->time;   // land exactly on t
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            effect->render(delta, demoState.pbuffer, demoState.renderContext, centred);
        }
    }

    void TearDown() override
    {
        if (demoState.showEffect == effect) demoState.showEffect = nullptr;
        if (demoState.currentEffect == effect) demoState.currentEffect = nullptr;
        effect = nullptr;
        owned.reset();
        closeHeadlessGl(gl);
    }
};
