// Placeholder until the main scene lands.
#include "show/effect.h"

void ShowEffect::drawMainScene(RenderContext&, double) {}
void mainSceneCallback(RenderContext&) {}
