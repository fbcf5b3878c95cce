// Decorations of a filled sheet quad: words, digits, glowing zeros and
// photographs, drawn right after the quad with its matrix still pushed. Their
// random draws continue the sheet's seeded stream in a fixed order.
//  - decorationBlocks: which of the first four blocks run for a time, sheet
//    and level (a pure function). The photographs decide with a draw of their
//    own: level 3 always takes that draw, whatever the time or sheet.
//  - photographGroupOffset: how far the picture groups have stepped at t.
//  - An empty word list still takes the block's draws and writes nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/vec_random.h"

struct RenderContext;
class ShowEffect;

constexpr int kPhotographSlotBase = 400;   // slot 400 + 3g + i: group g (0..6), image i (0..2)
constexpr int kPhotographGroups = 7;

struct DecorationBlocks {
    bool wordA = false;        // a word of wordsA: 15 < t < 166, sheet > 23, level 10
    bool wordB = false;        // a word of wordsB: t >= 164, sheet > 15, level 7 or 8
    bool digit = false;        // "0" or "1": 12 < t < 178, level 11
    bool glowingZero = false;  // t < 176, level < 3 (writes only once t > 10)
};

// The three pictures of a photograph block in one draw: a program that reads
// each picture (mirrored or not) times its tint, rounds each product to a
// level of the 8-bit target as its own adding draw would, and adds the three.
// 0 (without fragment programs, or while unbuilt): drawn picture by picture.
struct PhotographProgram {
    uint32_t program = 0;
    int32_t tints = -1, mirrored = -1;   // uniform locations
};
PhotographProgram buildPhotographProgram();   // a GL context current

DecorationBlocks decorationBlocks(double t, int sheet, int level);
int64_t photographGroupOffset(double t);

// A decoration that adds its colour (a faint zero, or a photograph block's
// three pictures), kept with the matrix it would have been drawn with, to be
// drawn after the sheet layer's opaque items (see sheets: the layer drawn in
// depth order). Its draws from the generator are taken where it stands.
struct AddedDecoration {
    bool photographs = false;   // else a faint zero
    float modelview[16] = {};
    float depth = 0.0f;         // the window depth of its place in the drawing order
    int slots[3] = {};
    float tints[3][3] = {};
    bool mirrored[3] = {};
    Vec3 corners[4] = {};
};

// sheet D (0..29), level R (0..15), corners P0..P3 of the level's quad after
// fold and lift. With `added`, the adding decorations are appended there
// (with `depth`) instead of drawn; the letters are drawn in place.
void drawDecorations(RenderContext& ctx, ShowEffect& effect, int sheet, int level, const Vec3 corners[4],
                     std::vector<AddedDecoration>* added = nullptr, float depth = 0.0f);
// Draws a kept adding decoration with its matrix, adding, as it would have been drawn in place.
void drawAddedDecoration(RenderContext& ctx, const ShowEffect& effect, const AddedDecoration& decoration);
