/*
 * Turns the effect time into the numbers a frame is drawn with, using ramps held to 0..1 and one
 * repeating peak. The zoom-stack values build on each other: stackShape drives copies and,
 * together with settle, jitter, while settle alone closes spread. The beat peaks on odd seconds;
 * the pulses and the grain peak on even ones. Nothing is stored, so the functions can be called in
 * any order.
 */
#include "show/envelopes.h"

#include <algorithm>

#include "shell/vec_random.h"

namespace {

// A narrow peak of height 1 where frac(0.5 t) = 0 (every 2 s); width sets how narrow.
double peakEveryTwoSeconds(double phase, double width)
{
    double f = fraction(phase);
    // The fourth power keeps the top flat and the sides steep. With width 3600 the value is down
    // to one half at f = 0.13, about 0.26 s of show time.
    return 1.0 / (width * f * f * f * f + 1.0);
}

bool insideOpenInterval(double t, double from, double to) { return from < t && t < to; }
}

double beat(double t) { return 1.2 * peakEveryTwoSeconds(0.5 * (t - 1.0), 3600.0); }

double outro(double t) { return std::clamp(0.69 * (t - 174.5), 0.0, 1.3); }

double stackShape(double t)
{
    // The factor 1.7 drives the sine past 1, so the clamp cuts a flat top of exactly 1 between the
    // two slopes.
    double shape = saturate(1.7 * std::sin(kPi * saturate(0.1 * (t - 172.7))));
    return shape * shape;
}

// Truncation means 10 is reached only on the flat top. At t = 173.7 the shape is about 0.276, and
// 3.48 becomes 3 copies.
int32_t copies(double t) { return static_cast<int32_t>(truncTowardZero(9.0 * stackShape(t) + 1.0)); }

double settle(double t) { return saturate(t - 179.2); }

double spread(double t) { return 0.025 * (1.0 - settle(t)); }

// Settling ends at 180.2 s, before the copies start to drop out at 180.7 s, so by then they are
// still and all of one size.
double jitter(double t) { return stackShape(t) * (1.0 - settle(t)); }

Envelopes envelopes(double t)
{
    Envelopes e;
    e.layerSplit = 12.0 * saturate(0.03 * (t - 42.0)) - 7.0 - 12.0 * saturate(0.1 * (t - 140.0));
    e.tiltAmount = 1.1 * saturate(0.2 * (t - 70.0)) - 1.1 * saturate(0.4 * (t - 150.0));
    e.liftAmount = 0.9 * saturate(0.1 * (t - 80.0)) - 0.9 * saturate(0.4 * (t - 150.0));
    // Both limits lie midway between two beats, where beat is only about 0.005, so switching it on
    // and off makes no visible jump.
    if (insideOpenInterval(t, 74.0, 150.0)) {
        double b = beat(t);
        e.tiltAmount += b;
        e.liftAmount += b;
    }
    return e;
}

EnhanceUniforms enhanceUniforms(const CameraControls& c)
{
    EnhanceUniforms u;
    u.alpha = 0.1 * c.cx * c.cx;
    u.alpha2 = c.cy * c.cy;
    u.alpha3 = 1.0 - c.cz;
    u.alpha4 = 0.12 * std::max(c.cx - 6.0, 0.0);
    return u;
}

double zoomCopyBrightness(double t, int32_t copyCount, bool fragmentProgramsOk)
{
    constexpr double kBrighterWithoutGlow = 1.3;
    // Dividing by the count keeps the sum over all copies the same however many there are;
    // copyCount must not be 0, and copies gives at least 1.
    double fade = saturate(0.25 * (t - 3.0)) / copyCount;
    double c = (0.3 + 0.5 * outro(t)) * fade;
    return fragmentProgramsOk ? c : kBrighterWithoutGlow * c;
}

// The copies fan out symmetrically around the full-window size 1.3.
double zoomCopyHalfSize(int32_t copyIndex, int32_t copyCount, double spreadAmount)
{
    // Dividing by 2.0 keeps the half step: ten copies centre on 4.5, so a spread of 0.025 gives
    // sizes from about 1.154 to 1.446.
    return 1.3 * (1.0 + (copyIndex - (copyCount - 1) / 2.0) * spreadAmount);
}

double pulseA(double t)
{
    return insideOpenInterval(t, 54.0, 180.0) ? 1.0 + peakEveryTwoSeconds(0.5 * t, 1600.0) : 1.0;
}

double pulseB(double t)
{
    return insideOpenInterval(t, 54.0, 180.0) ? 1.0 + 0.3 * peakEveryTwoSeconds(0.5 * t, 1000.0) : 1.0;
}

double glowLayerABrightness(double t) { return 0.4 * pulseA(t) + 0.1 * outro(t); }

// At full outro 0.26 is taken off, which still leaves at least 0.04.
double glowLayerBBrightness(double t) { return 0.3 * pulseB(t) - 0.2 * outro(t); }

double grain(double t) { return 0.3 * peakEveryTwoSeconds(0.5 * t, 2000.0) + 0.4 * jitter(t); }

bool filmGrainVisible(double t) { return insideOpenInterval(t, 58.0, 180.0) && grain(t) > 0.001; }

uint32_t grainSeed(double t)
{
    double ticks = truncTowardZero(t * 10000000.0);
    // The negated test also catches NaN, and the limit lies below 2^63, so the cast to int64_t
    // stays defined.
    if (!(std::fabs(ticks) < 9.0e18)) return 0;   // far outside the show: any seed serves
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ticks)));
}

bool fadeInVisible(double t) { return t < 5.0; }

double fadeInAlpha(double t) { return 1.0 - saturate(0.25 * (t - 1.0)); }

bool blackOutVisible(double t) { return t > 187.2; }

FrameValues frameValues(double t)
{
    FrameValues v;
    v.beat = beat(t);
    v.outro = outro(t);
    v.stackShape = stackShape(t);
    v.copies = copies(t);
    v.settle = settle(t);
    v.spread = spread(t);
    v.jitter = jitter(t);
    v.pulseA = pulseA(t);
    v.pulseB = pulseB(t);
    v.grain = grain(t);
    return v;
}

double lateTime(double t) { return std::max(t - 174.0, 0.0); }

int32_t flicker(double t)
{
    double halfSeconds = truncTowardZero(2.0 * t);
    // fmod keeps the sign of its first argument, so fabs makes odd half seconds count before t = 0
    // too. At t = 174.7, 349 is odd and gives 1.
    return std::fabs(std::fmod(halfSeconds, 2.0)) >= 1.0 ? 1 : 0;
}

bool overlayVisible(double t) { return lateTime(t) > static_cast<double>(0.01f); }

int32_t overlaySlot(double t)
{
    constexpr int32_t kFirstPair = 300;    // "6a", "6dota"
    constexpr int32_t kSecondPair = 302;   // "7a", "7dota", once late > 4
    return (lateTime(t) > 4.0 ? kSecondPair : kFirstPair) + flicker(t);
}

double overlayRed(double t) { return 0.8 * saturate(6.0 * lateTime(t)); }

double overlayAlpha(double t) { return 1.0 - 0.1 * flicker(t); }
