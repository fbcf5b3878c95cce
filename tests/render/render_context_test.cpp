/*
 * Checks how texture slots map to table positions, and how the program exits when no offscreen
 * surface can be made.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render/render_context.h"

TEST(RenderContext, AbsoluteSlotsIgnoreTheTextureBase)
{
    auto context = std::make_unique<RenderContext>();
    context->textureBase = 7;
    struct Case { int32_t slot, position; };
    // 84999 is the last slot shifted by the base (84999 + 7 = 85006); from 85000 on, slots stay as
    // given.
    for (Case c : {Case{0, 7}, Case{84999, 85006}, Case{85000, 85000}, Case{90000, 90000}})
        EXPECT_EQ(context->resolveSlot(c.slot), c.position) << "slot " << c.slot;
}

TEST(RenderContextDeathTest, NoOffscreenSurfaceEndsTheProgramWithALineAndCode1)
{
    // no GL context is current in this process: nothing to make the surface from
    EXPECT_EXIT(PbufferContext{}.createOffscreenBuffer(), ::testing::ExitedWithCode(1),
                "^[a-z_]+: the OpenGL driver gave no offscreen drawing surface \\(a context sharing the window's, "
                "with a 1024 x 1024 framebuffer\\)\n$");
}
