// Decorations of a filled sheet quad: words, digits, glowing zeros and
// photographs, drawn right after the quad with its matrix still pushed. Their
// random draws continue the sheet's seeded stream in a fixed order.
#pragma once
#include "shell/vec_random.h"

struct RenderContext;
class ShowEffect;

// sheet D (0..29), level R (0..15), corners P0..P3 of the level's quad after fold and lift.
void drawDecorations(RenderContext& ctx, ShowEffect& effect, int sheet, int level, const Vec3 corners[4]);
