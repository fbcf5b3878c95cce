// Placeholder bodies until the rendering framework lands.
#include "render/quads.h"

void drawBillboard(const double&, const double&, const double&) {}
void drawTiledBillboard(const double&, const double&, const double&) {}
void drawScreenQuad(int32_t, const double&, const double&, const double&) {}
void drawPlainBillboard(const double&, const double&) {}
