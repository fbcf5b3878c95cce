// The main scene as the show draws it, with the effect's textures and the
// outline font loaded from the generated data: the pictures and the letters
// must be in the frame read back, so each is taken away in turn (every
// texture slot bound to one plain white texture; the font's letters gone) and
// the frame must change where they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <set>
#include <vector>

#include "show/envelopes.h"
#include "tests/show/show_effect_fixture.h"

namespace {
constexpr int kSceneSize = 512;   // the render-to-texture pass draws the main scene at 512 x 512

class MainSceneLoaded : public ShowEffectGl {
protected:
    // The scene as the render-to-texture pass enters it, at effect time t, drawn into the window's back buffer.
    std::vector<unsigned char> drawScene(double t)
    {
        const Envelopes e = envelopes(t);
        effect->time = t;
        effect->layerSplit = e.layerSplit;
        effect->tiltAmount = e.tiltAmount;
        effect->liftAmount = e.liftAmount;
        effect->inputs = centred;
        demoState.currentEffect = effect;
        drawMainSceneAlone(kSceneSize);
        std::vector<unsigned char> pixels(kSceneSize * kSceneSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kSceneSize, kSceneSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size(); i += 3)
            count += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
        return count;
    }

    // Colours (5 bits a channel) in the frame.
    static size_t colours(const std::vector<unsigned char>& pixels)
    {
        std::set<int> seen;
        for (size_t i = 0; i < pixels.size(); i += 3)
            seen.insert((pixels[i] >> 3) << 10 | (pixels[i + 1] >> 3) << 5 | pixels[i + 2] >> 3);
        return seen.size();
    }
};
}

// At 20 s the group word and the title word stand large over the sheets; at
// 121 s the sheets carry photographs and words. Without the letters the frame
// loses them; without the pictures it loses most of its colours.
TEST_F(MainSceneLoaded, PicturesAndLettersAreInTheFrame)
{
    startShow();
    RenderContext& context = demoState.renderContext;
    struct Case {
        double t;
        int letterPixels;    // at least this many pixels are the letters'
        int picturePixels;   // at least this many are the pictures'
    };
    for (const Case& c : {Case{20.0, 13000, 0}, Case{121.0, 1000, 20000}}) {
        SCOPED_TRACE(c.t);
        const std::vector<unsigned char> loaded = drawScene(c.t);

        const uint32_t fontLists = context.fontListBase;
        context.fontListBase = 0;   // no letter lists: every letter draws nothing
        const std::vector<unsigned char> noLetters = drawScene(c.t);
        context.fontListBase = fontLists;

        // Every texture of the effect replaced by plain white (the film grain's stays).
        GLuint white = 0;
        const unsigned char texel[4] = {255, 255, 255, 255};
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        std::vector<uint32_t> ids(std::begin(context.textureIds), std::end(context.textureIds));
        for (int slot = 0; slot < kTextureTableSize; ++slot)
            if (context.textureIds[slot] != 0 && slot != kFilmTextureSlot) context.textureIds[slot] = white;
        const std::vector<unsigned char> plain = drawScene(c.t);
        std::copy(ids.begin(), ids.end(), std::begin(context.textureIds));
        glDeleteTextures(1, &white);

        EXPECT_GE(differingPixels(loaded, noLetters), c.letterPixels);
        EXPECT_GE(differingPixels(loaded, plain), c.picturePixels);
        if (c.picturePixels > 0) {
            EXPECT_GT(colours(loaded), 4 * colours(plain)) << "the photographs' colours";
        }
    }
}
