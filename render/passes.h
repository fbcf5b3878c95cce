// Render-to-texture and post-processing passes. renderSceneToTexture, blurPass,
// enhancePass and feedbackPass make the offscreen context current and leave it
// current; the caller returns to the window with RenderContext::activateWindowView.
// copyToTexture, resetDrawState and drawFilmOverlay work on the current context.
// No texture is created or read back per frame.
//  - renderSceneToTexture: size 800 renders 800 x 600 and copies it into the
//    lower-left corner of the target; other sizes render and copy size x size.
//    The scene callback runs with the offscreen context current.
//  - blur/enhance/feedback: the target keeps its old content shrunk to about
//    98.6 % (a border of the clear colour around it), blended with the source
//    at weight mix (a mix of 1 or more simply replaces it: blur and enhance
//    then neither clear nor draw the old content); then blur/enhance run their
//    program iterations times over the target. A program slot that holds no program draws the target as it is.
//  - feedbackPass leaves the offscreen context's clear colour white.
//  - copyToTexture: width 800 always copies 600 rows.
//  - clearViewport: clears the colour buffer inside the current viewport only
//    (a scissored clear; scissoring is off afterwards). Offscreen, the passes
//    read back only what their viewport covers.
//  - drawFilmOverlay: the grain's alpha is amount limited to 0..1; it draws
//    three numbers from the shared random generator.
#pragma once
#include <cstdint>

#include "shell/vec_random.h"

struct RenderContext;
struct PbufferContext;

using SceneCallback = void (*)(RenderContext&);

struct ViewTriple {   // eye, center, up (laid out as the shadow view is)
    Vec3 eye, center, up;
};

void renderSceneToTexture(RenderContext& context, PbufferContext& pbuffer, SceneCallback scene,
                          int32_t programSlot, const ViewTriple& cameraView, const ViewTriple& lightView,
                          int32_t size, int32_t targetSlot);
void blurPass(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
              int32_t size, double mix, int32_t iterations, int32_t programSlot);
void enhancePass(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
                 int32_t secondSlot, int32_t size, double mix, int32_t iterations, int32_t programSlot);
void feedbackPass(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
                  int32_t size, double mix);
// How much an enhance pass with a mix of 1 enlarges its source about the
// centre: its two draws of a square of half-size 1.295 in a view of
// half-height 1.2933 each read the source (1.2933 / 1.295)^2 as wide. A draw
// that runs the enhance program itself reads its source that much narrower.
double enhancedImageScale();
// The scene pass's own set-up on the current context: the viewport of a scene
// of the given size code, then its projection (75 degrees, aspect 1, the
// context's near and far), modelview identity and depth test on.
void setSceneViewport(int32_t size);
// Scene supersampling (offline stills and captures): the scene passes draw at
// `factor` times their size and average each factor x factor block down into
// the pass's usual area before the usual copy, so everything after them (glow,
// composite) sees the usual sizes; wide lines are drawn factor times as wide
// (sceneLineWidth) so that they keep their width. 1, the default, draws as
// always. Set it before the offscreen buffer is made (it is made factor times
// as large); the large texture and the averaging program are made by the
// first supersampled pass after it (and kept: set it once per GL context).
void setSceneSupersample(int factor);
int sceneSupersample();
float sceneLineWidth(float width);
void setSceneProjection(const RenderContext& context);
void copyToTexture(uint32_t textureName, int32_t width, int32_t height);
void resetDrawState();
void clearViewport();
void drawFilmOverlay(double time, const double& amount, const double& sizeOffset, RenderContext& context);
