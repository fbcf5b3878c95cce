// Render-to-texture and post-processing passes. Every pass makes the offscreen
// context current and leaves it current; the caller returns to the window with
// RenderContext::activateWindowView. No texture is created or read back per frame.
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
void copyToTexture(uint32_t textureName, int32_t width, int32_t height);
void resetDrawState();
void drawFilmOverlay(double time, const double& amount, const double& sizeOffset, RenderContext& context);
