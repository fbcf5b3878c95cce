// Solid 3-D letters from the outline font's display lists.
//  - drawText: the formatted text centred on the current origin, in the current
//    colour and matrix. A null format draws nothing; at most 255 characters.
//  - drawRevealText: every letter scaled and turned by reveal and four draws of
//    nextRandom; a letter whose scale is <= 0.001 is skipped (no pen movement)
//    but still takes its four draws. Reveal <= 0 draws nothing; >= 4 draws
//    every letter upright at full size.
//  - Layout: the text is moved left by half the sum of its advances and right
//    by 0.03 per character; after every letter the pen steps back by 0.01.
//  - Characters above "z" (122) have no list: they draw nothing and add no
//    advance, but keep their place in the layout and their four draws. Before
//    the font is made (fontListBase 0) nothing is drawn either.
//  - Both leave the model-view matrix and the GL attributes as they found them.
//  - drawTitles: the group word, the title word and the nine credit lines, each
//    as a black shadow and a coloured copy seeded alike.
#pragma once
#include <cstddef>

#include "shell/vec_random.h"

struct RenderContext;
class ShowEffect;

void drawText(RenderContext& ctx, const char* format, ...);
void drawRevealText(RenderContext& ctx, double reveal, const char* format, ...);
void drawTitles(RenderContext& ctx, ShowEffect& effect);
// Where the pen starts a text of `length` characters (x, in letter units): half
// its advances back, 0.03 a character on.
double layoutStart(const RenderContext& ctx, const char* text, size_t length);
// The eight corners of a box round the solid letter that drawText(ctx, "c")
// draws, in the text's own units (its glyph's extent, 0.1 deep, grown a little).
void letterBox(const RenderContext& ctx, char c, Vec3 box[8]);

// Reveal value of a title that starts building at `start`: 0 at start, 4 (all
// letters in place) 8 s later, back to 0 after 16 s and below 0 after that.
double titleRamp(double t, double start);

constexpr double kGroupWordStart = 7.0;
constexpr double kTitleWordStart = 9.0;
constexpr double kCreditsStart = 150.0;
constexpr double kLastCreditStart = 159.0;
