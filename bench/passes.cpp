// Times the render passes at their show sizes (headless, Mesa llvmpipe on
// SDL's offscreen driver) and prints the median per pass in milliseconds.
// Each timing ends with glFinish, so it is the pass's full cost.
//   usage: bench_passes [frames]   (default 60)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "render/passes.h"
#include "render/programs.h"
#include "render/render_context.h"

namespace {

// Texture slots, then program numbers. The set-up in main and the pass calls must use the same
// number for the same thing, so change them here.
constexpr int32_t kScene = 0, kBlurA = 1, kBlurB = 2, kMain = 3;
constexpr int32_t kProgBlur = 0, kProgBlurCircular = 2, kProgEnhance = 12;

// A light stand-in scene (six blended, textured squares), so the figures are
// mostly the passes' own cost: clear, set-up, copies and the programs.
void busyScene(RenderContext& context)
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    disableProfiles(context);
    context.bindTextureSlot(kBlurA);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Additive blending: each square adds 0.3 of its colour and keeps what is below. Six
    // overlapping layers of a white texture on black reach 6 * 0.3 * 0.5 = 0.9 in red, while green
    // (1.08) and blue clamp at 1.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (int i = 0; i < 6; ++i) {
        glColor4f(0.5f, 0.6f, 0.7f, 0.3f);
        glBegin(GL_QUADS);
        // Passed as the y coordinate, despite its name: the squares are parallel to the x-z plane,
        // stacked from y = 0 down to y = -0.5.
        const float z = -0.1f * static_cast<float>(i);
        glTexCoord2f(0, 0); glVertex3f(-1.5f, z, -1.5f);
        glTexCoord2f(0, 1); glVertex3f(-1.5f, z, 1.5f);
        glTexCoord2f(1, 1); glVertex3f(1.5f, z, 1.5f);
        glTexCoord2f(1, 0); glVertex3f(1.5f, z, -1.5f);
        glEnd();
    }
    glDisable(GL_BLEND);
}

double nowMs() { return 1000.0 * static_cast<double>(performanceCounter()) / static_cast<double>(performanceFrequency()); }

struct Timing {
    const char* name;
    std::vector<double> samples;
};

// The closing glFinish charges a pass for its own GL work and leaves none queued for the next one.
// Anything done between two calls, such as setting sourceSize, is not counted.
template <typename Pass>
void timePass(Timing& timing, Pass pass)
{
    const double start = nowMs();
    pass();
    glFinish();
    timing.samples.push_back(nowMs() - start);
}

// Sorts a copy and gives 0 for no samples. With 60 samples it returns index 30, the 31st smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    HeadlessGl gl;
    if (!openHeadlessGl(800, 600, gl)) return 1;
    auto context = std::make_unique<RenderContext>();
    PbufferContext pbuffer;
    pbuffer.createOffscreenBuffer();
    const std::string effects = std::string(TOLMIRE_SOURCE_DIR) + "/cgeffects/";
    loadProgram(*context, (effects + "fragment_Blur256").c_str(), kProgBlur);
    loadProgram(*context, (effects + "fragment_Enhance2").c_str(), kProgEnhance);
    loadProgram(*context, (effects + "fragment_Blur_circular").c_str(), kProgBlurCircular);
    context->createRenderTarget(kBlurA, 128, 128);
    context->createRenderTarget(kBlurB, 128, 128);
    // The 800-pixel scene is drawn into this 1024 target and so covers only part of it, unlike the
    // 512 picture, which matches the size of kMain.
    context->createRenderTarget(kScene, 1024, 1024);
    context->createRenderTarget(kMain, 512, 512);
    context->zNear = 0.01;
    context->zFar = 80.0;
    const ViewTriple view{context->shadowEye, context->shadowCenter, context->shadowUp};

    // The position in this array ties a name to its timePass call below; inserting a pass means
    // renumbering the calls after it.
    Timing timings[] = {{"renderSceneToTexture 512", {}}, {"enhancePass 512 x1", {}},
                        {"renderSceneToTexture 800", {}}, {"blurPass 128 Blur256 x2", {}},
                        {"blurPass 128 Blur_circular x3", {}}, {"feedbackPass 128 (no programs)", {}},
                        {"activateWindowView", {}}};
    // The passes take turns within a frame instead of running in blocks, because they share the
    // render targets. The median then keeps a slow first frame from dominating.
    for (int frame = 0; frame < frames; ++frame) {
        timePass(timings[0], [&] { renderSceneToTexture(*context, pbuffer, busyScene, 0, view, view, 512, kMain); });
        context->sourceSize = 512;
        timePass(timings[1], [&] { enhancePass(*context, pbuffer, kMain, kMain, kBlurB, 512, 1.0, 1, kProgEnhance); });
        timePass(timings[2], [&] { renderSceneToTexture(*context, pbuffer, busyScene, 0, view, view, 800, kScene); });
        // Follows the size the scene was just drawn at, 800, before the blur that is given kScene.
        context->sourceSize = 800;
        timePass(timings[3], [&] { blurPass(*context, pbuffer, kScene, kBlurA, 128, 0.9, 2, kProgBlur); });
        context->sourceSize = 512;
        timePass(timings[4], [&] { blurPass(*context, pbuffer, kBlurA, kBlurB, 128, 0.8, 3, kProgBlurCircular); });
        timePass(timings[5], [&] { feedbackPass(*context, pbuffer, kScene, kBlurA, 128, 0.6); });
        timePass(timings[6], [&] { context->activateWindowView(pbuffer); });
    }
    std::printf("median per pass over %d frames (ms):\n", frames);
    double total = 0.0;
    for (const Timing& t : timings) {
        std::printf("  %-32s %8.3f\n", t.name, median(t.samples));
        // A sum of medians, not the median frame: passes taking 1, 2, 9 and 5, 1, 1 ms add up to 2
        // + 1 = 3, though their frames took 6, 3 and 10 with a median of 6.
        total += median(t.samples);
    }
    std::printf("  %-32s %8.3f\n", "sum", total);
    closeHeadlessGl(gl);
    return 0;
}
