// Placeholder until the outline font lands.
#include "show/text.h"

void drawText(RenderContext&, const char*, ...) {}
void drawRevealText(RenderContext&, double, const char*, ...) {}
void drawTitles(RenderContext&, ShowEffect&) {}
