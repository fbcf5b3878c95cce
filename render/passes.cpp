// Placeholder bodies until the rendering framework lands.
#include "render/passes.h"

void renderSceneToTexture(RenderContext&, PbufferContext&, SceneCallback, int32_t, const ViewTriple&,
                          const ViewTriple&, int32_t, int32_t) {}
void blurPass(RenderContext&, PbufferContext&, int32_t, int32_t, int32_t, double, int32_t, int32_t) {}
void enhancePass(RenderContext&, PbufferContext&, int32_t, int32_t, int32_t, int32_t, double, int32_t, int32_t) {}
void feedbackPass(RenderContext&, PbufferContext&, int32_t, int32_t, int32_t, double) {}
void copyToTexture(uint32_t, int32_t, int32_t) {}
void resetDrawState() {}
void drawFilmOverlay(double, const double&, const double&, RenderContext&) {}
