// Placeholder until the sheet decorations land.
#include "show/decorations.h"

void drawDecorations(RenderContext&, ShowEffect&, int, int, const Vec3*) {}
