// The line-figure walk: camera values, the halvings with their turns, the
// fill colours with their pulse, outlines and dots, every random draw in a
// fixed order.
#include "screensaver/figure.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kCameraSeedBase = 1000;   // one seed step per 2 units of figureTime
constexpr int kCameraDiscardedDraws = 4000;
constexpr uint32_t kFigureSeedBase = 30000;
constexpr int kFigureDiscardedDraws = 1000;
constexpr double kRawToJitterAngle = 0.12207403790398877;    // 4000 / 32767
constexpr double kRawToSpeedFactor = 0.00018311105685598315; // 6 / 32767
constexpr double kUpperHalfBoost = 0.7;
constexpr double kPulseFrequency = 1.7;
constexpr double kPulsePhaseSpread = 80.0;
constexpr double kPulseAmplitude = 1.08;
constexpr double kPulseExponent = 25.0;
constexpr double kPulseOffset = 0.45;
constexpr float kThickOutline = 6.0f;   // pixels, levels 0 .. 10
constexpr float kThinOutline = 2.0f;    // pixels, levels 11 .. 15
constexpr int kLastThickLevel = 10;

// Maps a unit draw onto a range centred on zero: 0.25 becomes -0.5 and 0.75 becomes 0.5.
double signedUnitRandom() { return 2.0 * unitRandom() - 1.0; }

Vec3 mid(const Vec3& p, const Vec3& q) { return (p + q) * 0.5f; }

void resetCorners(Vec3 (&c)[4])
{
    c[0] = makeVec3(-1.0f, -1.0f, 0.0f);
    c[1] = makeVec3(1.0f, -1.0f, 0.0f);
    c[2] = makeVec3(1.0f, 1.0f, 0.0f);
    c[3] = makeVec3(-1.0f, 1.0f, 0.0f);
}

void setCorners(Vec3 (&c)[4], const Vec3& a, const Vec3& b, const Vec3& d, const Vec3& e)
{
    // The arguments may refer to corners of c itself, so all four are gathered here before any of
    // c is overwritten.
    const Vec3 next[4] = {a, b, d, e};
    std::copy(next, next + 4, c);
}

// Turn about the z axis through the origin (not the rectangle's centre).
void turnCorners(Vec3 (&c)[4], double angle)
{
    const double cosine = std::cos(angle), sine = std::sin(angle);
    for (Vec3& corner : c) {
        // Both old coordinates are kept, because corner.x is overwritten before the new corner.y
        // is computed from it.
        const double x = corner.x, y = corner.y;
        corner.x = static_cast<float>(x * cosine - y * sine);
        corner.y = static_cast<float>(x * sine + y * cosine);
    }
}

// Even levels split into the lower or upper half and then turn; odd levels into the left or right half.
// Returns the colour boost of the chosen half.
double halveRectangle(Vec3 (&c)[4], int level, bool upper, double splitTurn)
{
    // Each half keeps the corner order, so c0-c1 stays the lower edge in the rectangle's own frame
    // however far it has turned. From the start square, upper at level 0 leaves corners (-1, 0),
    // (1, 0), (1, 1), (-1, 1), and a splitTurn of 0.25 then turns them by 45 degrees.
    if (level % 2 == 0) {
        double boost = 0.0;
        if (upper) {
            setCorners(c, mid(c[0], c[3]), mid(c[1], c[2]), c[2], c[3]);
            boost = kUpperHalfBoost;
        } else {
            setCorners(c, c[0], c[1], mid(c[1], c[2]), mid(c[0], c[3]));
        }
        turnCorners(c, splitTurn * kPi);
        return boost;
    }
    if (upper)
        setCorners(c, mid(c[0], c[1]), c[1], c[2], mid(c[2], c[3]));
    else
        setCorners(c, c[0], mid(c[0], c[1]), mid(c[2], c[3]), c[3]);
    return 0.0;
}

FigureColour colour(double r, double g, double b)
{
    return FigureColour{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
}

FigureColour baseFillColour(int level, double boost)
{
    // These levels return before drawing from the generator, while level 4 makes both draws and
    // ignores them. Moving a test across the draws would shift the random values of the later
    // levels.
    if (level == 10 || level == 6) return colour(1.0, boost + 1.0, 0.0);
    if (level == 2) return colour(0.0, boost + 0.6, 0.6);
    const double q = unitRandom();
    const double r = unitRandom();
    if (level == 4) return colour(0.0, 0.2, 1.0);
    return colour(1.0 - r, 0.4 * q, boost);
}

// Pulse factor (v^25 + 0.45), taken in single precision; negative products are left to GL's clamping.
float pulseFactor(double figureTime)
{
    const double phase = unitRandom();
    const double speed = unitRandom();
    // The odd exponent keeps the sign and flattens all but the peaks: v = 0.9 gives a factor of
    // about 0.52, v = 1.08 about 7.3 and v = -1.08 about -6.4. It must stay a whole number, since
    // pow of a negative base is otherwise NaN.
    const double v = kPulseAmplitude * std::sin((speed + 1.0) * figureTime * kPulseFrequency + phase * kPulsePhaseSpread);
    return static_cast<float>(std::pow(v, kPulseExponent) + kPulseOffset);
}

FigureColour fillColour(int level, double boost, double figureTime)
{
    FigureColour c = baseFillColour(level, boost);
    // Drawn at even levels too, where it has no effect, and the pulse is drawn even for black, so
    // the sequence does not depend on the outcome.
    const bool blackOut = unitRandom() < 0.5;
    if (blackOut && level % 2 == 1) c = FigureColour{};
    const float factor = pulseFactor(figureTime);
    return FigureColour{c.r * factor, c.g * factor, c.b * factor};
}

void drawOutline(int level, const Vec3 (&c)[4], FigurePainter& painter)
{
    if (level <= kLastThickLevel)
        painter.outline(level, c, FigureColour{}, kThickOutline);
    else
        painter.outline(level, c, FigureColour{0.2f, 0.0f, 0.4f}, kThinOutline);
}

void drawDot(int level, const Vec3 (&c)[4], FigurePainter& painter)
{
    const Vec3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    // The radius shrinks with depth: 0.04 at level 4 and 0.032 at level 6.
    painter.dot(level, centre, static_cast<float>(0.2 * (14 - level) * 0.02));
}

void walkFigure(int pass, int figure, const FigureState& state, FillBand band, FigurePainter& painter)
{
    // The seed leaves out the pass, so both passes get the same s and l, hence the same bits and
    // rectangles; only the filled levels differ.
    seedRandom(kFigureSeedBase + static_cast<uint32_t>(figure));
    discardDraws(kFigureDiscardedDraws);
    Vec3 c[4];
    resetCorners(c);
    const double s = unitRandom();
    const int l = nextRandom();
    const uint32_t bits = figureBits(state.figureTime, s, l);
    painter.beginFigure(pass, figure);
    for (int n = 0; n < kFigureLevels; ++n) {
        // The highest of the low 16 bits decides level 0 and bit 0 decides level 15, so 0x8001
        // takes the upper half at just those two levels.
        const bool upper = ((bits >> (kFigureLevels - 1 - n)) & 1u) != 0;
        discardDraws(3);
        const double boost = halveRectangle(c, n, upper, state.splitTurn);
        if (band.lo < n && n < band.hi) painter.fillQuad(n, c, fillColour(n, boost, state.figureTime));
        drawOutline(n, c, painter);
        if (n == 4 || n == 6) drawDot(n, c, painter);
    }
}
}

double splitTurnAt(double figureTime)
{
    // The ramp rises from 0 at time 8 to 1 at time 13. At 12 the odd span begins with w = 0.8 and
    // a turn of 0.45, which reaches 0.5 at 13 and drops back to 0.25 at 16.
    const double w = std::clamp((figureTime - 8.0) * 0.2, 0.0, 1.0);
    const int64_t d = static_cast<int64_t>(figureTime * 0.25) % 2;
    return (static_cast<double>(d) * w + 1.0) * 0.25;
}

FigureFrame prepareFigureFrame(FigureState& state)
{
    const double t = state.figureTime;
    // The cast goes through a signed type because converting a negative double to unsigned is
    // undefined. Time 5 gives -2, and the unsigned subtraction wraps to seed 1002.
    seedRandom(kCameraSeedBase - static_cast<uint32_t>(static_cast<int64_t>(t * -0.5)));
    discardDraws(kCameraDiscardedDraws);
    // The draws from here to eyeY share one sequence, so their order fixes the camera path. A raw
    // draw of 10 gives m = 0 and fillSplit 5.
    const int m = 2 - nextRandom() % 8;
    const double a = signedUnitRandom() * 12.0;
    const double u = nextRandom() * kRawToJitterAngle;
    double x0 = std::sin(u + 0.1445 * a * t);
    const double y0 = 0.2 * std::cos(u + 0.187 * a * t);
    state.splitTurn = splitTurnAt(t);
    x0 += signedUnitRandom();
    FigureFrame frame;
    frame.eyeX = 0.2 * x0;
    frame.eyeY = 0.2 * (signedUnitRandom() + y0);
    frame.fillSplit = m + 5;
    return frame;
}

FillBand fillBand(int pass, int fillSplit)
{
    // With fillSplit 5, pass 0 fills levels 2 to 4 and pass 1 levels 6 to 12; at 2 or below, pass
    // 0 fills nothing.
    return pass == 0 ? FillBand{1, fillSplit} : FillBand{fillSplit, kFillLevelLimit};
}

uint32_t figureBits(double figureTime, double s, int l)
{
    const double value = ((l * kRawToSpeedFactor) - 3.0) * figureTime * 140.0 + s * 10000000000000.0;
    // Negative values wrap to their low 32 bits: s = 0, l = 0 and time 1 give -420, or 0xFFFFFE5C.
    // As the value drifts the low bits change fastest, so deep levels flip far more often than the
    // outer ones.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

void walkFigures(const FigureState& state, int fillSplit, FigurePainter& painter)
{
    // All figures of pass 0 come before pass 1, so the later fills and outlines land on top.
    for (int pass = 0; pass < kFigurePasses; ++pass) {
        const FillBand band = fillBand(pass, fillSplit);
        for (int figure = 0; figure < kFiguresPerPass; ++figure) walkFigure(pass, figure, state, band, painter);
    }
}
