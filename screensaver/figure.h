// The screensaver's line figure: thirty figures of sixteen nested rectangles,
// each level halving the one before by one bit of a time-driven number, the
// even halvings turning about the origin, filled in pulsing colours, outlined
// and dotted. The walk is plain arithmetic over the shared generator; what it
// draws goes to a FigurePainter (GL in the program, a recorder in tests).
//  - figureTime grows by kFigureTimeRate per second of clock time.
//  - prepareFigureFrame: reseeds the generator from figureTime (seed
//    1000 + floor(figureTime / 2), 4000 draws discarded), draws the camera
//    jitter, sets splitTurn (0.25 half turns below figureTime 12, then
//    alternating in spans of 4 units) and picks fillSplit (0 .. 7).
//  - fillBand: pass 0 fills levels strictly between 1 and fillSplit, pass 1
//    strictly between fillSplit and 13; levels 0, 1, fillSplit and 13..15
//    are never filled.
//  - walkFigures: 2 passes x 30 figures x 16 levels, every figure reseeded
//    (30000 + index, 1000 draws discarded), so the same figureTime always
//    gives the same commands. It allocates nothing.
#pragma once
#include <cstdint>

#include "shell/vec_random.h"

constexpr double kFigureTimeRate = 0.3;   // figure time per second of clock time
constexpr int kFigurePasses = 2;
constexpr int kFiguresPerPass = 30;
constexpr int kFigureLevels = 16;
constexpr int kFillLevelLimit = 13;       // fills stay below this level

struct FigureState {
    double figureTime = 0.0;   // animation time
    double splitTurn = 0.0;    // turn after each even halving, in half turns
};

// Per-frame values of the camera and the fills.
struct FigureFrame {
    double eyeX = 0.0, eyeY = 0.0;   // the camera hovers above (eyeX, eyeY) looking straight down
    int fillSplit = 0;               // 0 .. 7: boundary between the fill bands of the two passes
};

struct FigureColour {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

struct FillBand {
    int lo = 0, hi = 0;   // levels n with lo < n < hi are filled
};

// Receives the drawing of the walk, in drawing order. Corners run c0, c1, c2, c3.
class FigurePainter {
public:
    virtual ~FigurePainter() = default;
    virtual void beginFigure(int pass, int figure) = 0;
    virtual void fillQuad(int level, const Vec3 (&corners)[4], FigureColour colour) = 0;
    virtual void outline(int level, const Vec3 (&corners)[4], FigureColour colour, float width) = 0;
    virtual void dot(int level, const Vec3& centre, float radius) = 0;
};

double splitTurnAt(double figureTime);
FigureFrame prepareFigureFrame(FigureState& state);
FillBand fillBand(int pass, int fillSplit);
uint32_t figureBits(double figureTime, double s, int l);
void walkFigures(const FigureState& state, int fillSplit, FigurePainter& painter);
