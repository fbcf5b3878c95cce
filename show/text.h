// Solid 3-D letters from the outline font's display lists.
//  - drawText: the formatted text centred on the current origin, in the current
//    colour and matrix. A null format draws nothing; at most 255 characters.
//  - drawRevealText: every letter scaled and turned by reveal and four draws of
//    nextRandom; a letter whose scale is <= 0.001 is skipped (no pen movement)
//    but still takes its four draws.
//  - drawTitles: the group word, the title word and the nine credit lines.
#pragma once

struct RenderContext;
class ShowEffect;

void drawText(RenderContext& ctx, const char* format, ...);
void drawRevealText(RenderContext& ctx, double reveal, const char* format, ...);
void drawTitles(RenderContext& ctx, ShowEffect& effect);
