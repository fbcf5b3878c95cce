// Placeholder bodies until the texture loaders land.
#include "assets/textures.h"

#include "render/render_context.h"

void RenderContext::loadJpegTexture(const char*, int32_t) {}
void RenderContext::loadJpegTextureWithAlpha(const char*, const char*, int32_t) {}
void loadFilmTexture(RenderContext&) {}
