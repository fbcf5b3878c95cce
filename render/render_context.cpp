// Placeholder bodies until the rendering framework lands.
#include "render/render_context.h"

void RenderContext::createRenderTarget(int32_t, int32_t, int32_t) {}
int32_t RenderContext::resolveSlot(int32_t slot) const
{
    return slot >= kAbsoluteSlotThreshold ? slot : textureBase + slot;
}
void RenderContext::bindTextureSlot(int32_t) const {}
void RenderContext::setShadowView(double, double, double, double, double, double, double, double, double) {}
void RenderContext::activateWindowView(PbufferContext&) {}
int32_t RenderContext::fetchParameter(int32_t, int32_t, const char*) { return 0; }
void RenderContext::bindProgram(int32_t) {}
void RenderContext::enableVertexProfile() {}
void RenderContext::enableFragmentProfile() {}
void RenderContext::disableVertexProfile() {}
void RenderContext::disableFragmentProfile() {}
void RenderContext::setVector3Parameter(int32_t, int32_t, float, float, float) {}
void PbufferContext::createOffscreenBuffer() {}
