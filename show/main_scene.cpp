// The main scene frame: the layers of the picture held together by the moving
// camera, drawn into texMain with the render-to-texture pass's context current.
#include <cmath>
#include <cstdint>

#include "render/gl.h"
#include "render/passes.h"
#include "render/programs.h"
#include "render/render_context.h"
#include "shell/demo_state.h"
#include "shell/vec_random.h"
#include "show/effect.h"
#include "show/particles.h"
#include "show/scene_camera.h"
#include "show/sheets.h"
#include "show/text.h"

namespace {

constexpr double kFixedEyeDistance = 7.0;   // the dust and the birds look from (0, 0, 7)
constexpr float kSheetLineWidth = 6.0f;
constexpr int kBirdSeed = 50000;
constexpr double kGrainStrength = 0.15;
constexpr double kGrainSizeOffset = 0.18;
// At t = 0 the camera distance is 0 and the eye would lie on the look-at point,
// which makes no view. The eye then stays this far off the sheet plane, inside
// the near plane, so the sheets are clipped away and only the fixed-view layers show.
constexpr double kMinimumEyeDistance = 1e-6;

uint32_t low32(double value)
{
    const double limited = std::fmax(-9.2e18, std::fmin(9.2e18, std::trunc(value)));
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(limited)));
}

// Step 1: the pass left a projective texture matrix and the programs on.
void resetTextureMatrixAndPrograms(RenderContext& ctx)
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    disableProfiles(ctx);
}

// Step 2.
void clearToBlack()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    clearViewport();
}

// Step 3.
void lookFromFixedEye()
{
    glLoadIdentity();
    gluLookAt(0, 0, kFixedEyeDistance, 0, 0, 0, 0, 1, 0);
}

// Step 4.
void prepareDrawState(RenderContext& ctx, const ShowEffect& effect)
{
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    ctx.bindTextureSlot(effect.textureBase + kDustTextureSlot);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
}

// Step 6: shake, spin and the fold angles of this frame.
void applyMovingCamera(const ShowEffect& effect)
{
    const SceneCamera camera = setUpSceneCamera(effect.time, effect.tiltAmount, effect.inputs);
    demoState.foldTurn = camera.folds.turn;
    demoState.foldTwist = camera.folds.twist;
    const double distance = std::fmax(camera.eyeZ, kMinimumEyeDistance);
    gluLookAt(camera.eyeX, camera.eyeY, distance, camera.eyeX, camera.eyeY, 0, 0, 1, 0);
    glRotated(camera.spinDegrees, 0, camera.spinAxisY, 1);
}

// Step 7: from here on the scene is painted in drawing order.
void paintInDrawingOrder()
{
    glLineWidth(sceneLineWidth(kSheetLineWidth));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace

void ShowEffect::drawMainScene(RenderContext& ctx, double phase)
{
    resetTextureMatrixAndPrograms(ctx);                   // 1
    glShadeModel(GL_FLAT);   // every piece is one colour: the rasteriser need not blend vertex colours
    glPushMatrix();                                       // 2 outer save
    clearToBlack();
    lookFromFixedEye();                                   // 3
    prepareDrawState(ctx, *this);                         // 4
    glDisable(GL_TEXTURE_2D);                             // 5 (the cut rate is worked out with the camera)
    glPushMatrix();
    glPushMatrix();
    glLoadIdentity();
    applyMovingCamera(*this);                             // 6
    paintInDrawingOrder();                                // 7
    drawSheets(ctx, *this);                               // 8
    glPopMatrix();                                        // 9 back to the fixed view
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
    if (fragmentProgramsOk) {                             // 10
        seedRandom(low32(100 * phase + 1000));
        drawDust(ctx, *this);
    }
    seedRandom(kBirdSeed);                                // 11
    drawBirds(ctx, *this);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();                                        // 12
    drawTitles(ctx, *this);                               // 13
    seedRandom(low32(time * 100000000));                  // 14 the scene's own film grain
    drawFilmOverlay(time, kGrainStrength, kGrainSizeOffset, ctx);
    glShadeModel(GL_SMOOTH);
}

void mainSceneCallback(RenderContext& ctx)
{
    // render points currentEffect at itself before the pass; without a show effect nothing is drawn.
    auto* effect = dynamic_cast<ShowEffect*>(demoState.currentEffect);
    if (effect != nullptr) effect->drawMainScene(ctx, 0.0);
}

void drawMainSceneAlone(int size)
{
    RenderContext& context = demoState.renderContext;
    useSceneDepthRange(context);
    setSceneViewport(size);
    setSceneProjection(context);
    mainSceneCallback(context);
}
