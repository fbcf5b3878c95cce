// Placeholder until the show object lands.
#include "show/effect.h"

void ShowEffect::drawSecondScene(RenderContext&) {}
void secondSceneCallback(RenderContext&) {}
