// The second scene: the main scene's image full-frame and, from 174 s, the
// flickering red picture that slowly grows in the middle of the frame.
// Drawn by the scene pass with the offscreen context current.
#include "render/gl.h"
#include "render/passes.h"
#include "render/programs.h"
#include "render/quads.h"
#include "render/render_context.h"
#include "shell/demo_state.h"
#include "show/effect.h"

namespace {

// The generator seed the zoom stack's shake draws from, so it shakes the same way every frame.
constexpr uint32_t kShakeSeed = 10000;
// At distance 10 the 75-degree view's half-height is about 7.67: a square of
// half-size 8 covers the frame.
constexpr float kFullFrameHalfSize = 8.0f;
constexpr double kNoTurn = 0.0;
constexpr double kOverlayHalfSize = 1.0;

void resetTextureMatrix(RenderContext& context)
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    disableProfiles(context);
}

void beginScene()
{
    glPushMatrix();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    clearViewport();
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

// With fragment programs the main scene's image is drawn through the Enhance
// program, which lights it with last frame's circular glow (texBlurB) on the
// way: one pass at the frame's own size instead of an enhanced copy of texMain.
void useEnhanceProgram(const ShowEffect& effect, RenderContext& context)
{
    if (!effect.fragmentProgramsOk) return;
    bindDecalPair(context, effect.progEnhance, effect.texMain, effect.texBlurB);
}

// The main scene's image over the whole frame: added over black, which is the
// image itself, so it is drawn opaque (llvmpipe then skips the cleared tiles).
void drawMainImage(const ShowEffect& effect, RenderContext& context)
{
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    context.bindTextureSlot(effect.texMain);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    seedRandom(kShakeSeed);

    useEnhanceProgram(effect, context);
    glPushMatrix();
    glScalef(kFullFrameHalfSize, kFullFrameHalfSize, kFullFrameHalfSize);
    // The enhanced image was a copy drawn twice through the feedback view, so
    // it shows the main scene a little enlarged about its centre; it still does.
    const float k = static_cast<float>(effect.fragmentProgramsOk ? enhancedImageScale() : 1.0);
    const float lo = 0.5f - 0.5f * k, hi = 0.5f + 0.5f * k;
    glBegin(GL_QUADS);
    glTexCoord2f(lo, lo); glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(hi, lo); glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(hi, hi); glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(lo, hi); glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
    glPopMatrix();
    glPopMatrix();   // the scene's matrix
    disableProfiles(context);
}

// Red only, weighted by the picture's own alpha and added; the camera creeps
// closer as the end nears. The additive state stays set for the pass after.
void drawLateOverlay(const ShowEffect& effect, RenderContext& context)
{
    double t = effect.time;
    double late = lateTime(t);
    glPushMatrix();
    glLoadIdentity();
    resetDrawState();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    gluLookAt(0.0, 0.0, 3.2 - 0.038 * late, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    context.bindTextureSlot(effect.textureBase + overlaySlot(t));
    glColor4f(static_cast<float>(overlayRed(t)), 0.0f, 0.0f, static_cast<float>(overlayAlpha(t)));
    if (overlayVisible(t)) {
        glPushMatrix();
        drawBillboard(kNoTurn, kOverlayHalfSize, kOverlayHalfSize);
        glPopMatrix();
    }
    glPopMatrix();
}

}  // namespace

void ShowEffect::drawSecondScene(RenderContext& context)
{
    resetTextureMatrix(context);
    beginScene();
    drawMainImage(*this, context);
    drawLateOverlay(*this, context);
}

void secondSceneCallback(RenderContext& context)
{
    // render points currentEffect at itself before the pass; without a show effect nothing is drawn.
    auto* effect = dynamic_cast<ShowEffect*>(demoState.currentEffect);
    if (effect != nullptr) effect->drawSecondScene(context);
}
