// The second scene drawn on its own, over small solid textures: the main
// scene's image full-frame and the late red overlay in the middle.
#include <gtest/gtest.h>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "show/effect.h"

namespace {

constexpr int kSize = 64;

// A 4 x 4 texture of one colour at the slot (window context current).
void solidTexture(int32_t slot, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    unsigned char texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        texels[4 * i] = r;
        texels[4 * i + 1] = g;
        texels[4 * i + 2] = b;
        texels[4 * i + 3] = a;
    }
    uint32_t& name = demoState.renderContext.textureIds[slot];
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

struct Pixel {
    int r, g, b;
};

Pixel drawSecondSceneAt(ShowEffect& effect, double t, int x, int y)
{
    effect.time = t;
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(75.0, 1.0, 0.01, 80.0);   // the scene pass's projection
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    effect.drawSecondScene(demoState.renderContext);
    unsigned char p[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return Pixel{p[0], p[1], p[2]};
}

}  // namespace

TEST(SecondScene, MainImageFullFrameAndTheLateOverlayInTheMiddle)
{
    HeadlessGl gl;
    ASSERT_TRUE(openHeadlessGl(kSize, kSize, gl));
    ShowEffect effect;
    effect.texMain = 20;
    demoState.currentEffect = &effect;
    solidTexture(effect.texMain, 0, 100, 0, 255);   // the main scene: dark green
    // The four overlay pictures, told apart by their red; all opaque.
    solidTexture(300, 200, 0, 0, 255);   // "6a"
    solidTexture(301, 160, 0, 0, 255);   // "6dota"
    solidTexture(302, 120, 0, 0, 255);   // "7a"
    solidTexture(303, 80, 0, 0, 255);    // "7dota"

    struct Case {
        double t;
        int centreRed;   // 0.8 x picture red x overlay alpha
    };
    const Case cases[] = {
        {100.0, 0},                           // exactly the main scene before 174.01 s
        {174.005, 0},
        {176.7, static_cast<int>(0.8 * 160 * 0.9)},   // "6dota" at alpha 0.9
        {178.1, static_cast<int>(0.8 * 120)},         // "7a" at alpha 1
    };
    for (const Case& c : cases) {
        Pixel centre = drawSecondSceneAt(effect, c.t, kSize / 2, kSize / 2);
        Pixel corner = drawSecondSceneAt(effect, c.t, 1, 1);
        EXPECT_NEAR(centre.r, c.centreRed, 2) << "t = " << c.t;
        EXPECT_NEAR(centre.g, 100, 1) << "t = " << c.t;   // the main image stays under the overlay
        EXPECT_EQ(corner.r, 0) << "t = " << c.t;          // the overlay stays in the middle
        EXPECT_NEAR(corner.g, 100, 1) << "t = " << c.t;
    }
    // The scene leaves the generator seeded for the zoom stack's shake.
    uint32_t after = randomState();
    seedRandom(10000);
    EXPECT_EQ(after, randomState());
    closeHeadlessGl(gl);
}
