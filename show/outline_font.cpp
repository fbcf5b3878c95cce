// Placeholder until the outline font lands.
#include "render/render_context.h"

void RenderContext::createOutlineFont() {}
