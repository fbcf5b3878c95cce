// Shared set-up of the render tests: a headless window context, the offscreen
// surface made from it, and a render context (on the heap: its tables are big).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "render/render_context.h"

struct RenderFixture : ::testing::Test {
    HeadlessGl gl;
    std::unique_ptr<RenderContext> context = std::make_unique<RenderContext>();
    PbufferContext pbuffer;

    void SetUp() override
    {
        ASSERT_TRUE(openHeadlessGl(800, 600, gl));
        pbuffer.createOffscreenBuffer();   // window context current again on return
    }
    void TearDown() override { closeHeadlessGl(gl); }

    // A render target filled with one colour (window context current).
    void makeFilledTarget(int32_t slot, int32_t size, unsigned char r, unsigned char g, unsigned char b)
    {
        context->createRenderTarget(slot, size, size);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
};

// RGB bytes of a texture's level 0, rows bottom-up.
struct TextureImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline TextureImage readTexture(const RenderContext& context, int32_t slot)
{
    TextureImage image;
    context.bindTextureSlot(slot);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    return image;
}
