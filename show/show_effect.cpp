// Placeholder until the show object lands.
#include "show/effect.h"

void ShowEffect::init(RenderContext&) {}
void ShowEffect::render(double&, PbufferContext&, RenderContext&, FrameInputs&) {}
