// Placeholder bodies until the rendering framework lands.
#include "render/programs.h"

void loadProgram(RenderContext&, const char*, int32_t) {}
void disableProfiles(RenderContext&) {}
void setFloatParameter(RenderContext&, int32_t, const char*, const double&) {}
void bindDecal(RenderContext&, int32_t, int32_t) {}
void bindDecalPair(RenderContext&, int32_t, int32_t, int32_t) {}
