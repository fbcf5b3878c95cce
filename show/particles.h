// Dust and birds of the main scene, in front of the sheets with the fixed view
// (eye at (0, 0, 7)). No particle state: every flake and bird follows from its
// index, the seeded stream and the time.
//  - dustAmount: rises from 110 s, falls from 130 s; zero before 110 s and from
//    about 133.3 s. flockAmount: rises from 95 s, falls from 145 s; zero before
//    95 s and from 155 s.
//  - A loop bound that is not whole counts up to the next whole number: one
//    flake or bird as soon as the amount is above zero. The flock thins out
//    from the highest index, since the stream is the same for every count.
//  - walkDust: 7 warm-up draws for each of ceil(180 * amount) steps first, then
//    7 draws per flake. The caller seeds the generator (1000 for dust, 50000
//    for birds) right before.
//  - drawDust / drawBirds: the layers in GL; both darken what lies behind them
//    (blend ZERO, ONE_MINUS_SRC_COLOR).
#pragma once

struct RenderContext;
class ShowEffect;

constexpr int kDustTextureSlot = 11;
constexpr int kBirdTextureSlot = 200;   // 200..213: a wing beat, forward and back
constexpr int kBirdFrames = 14;
constexpr int kMaxFlakes = 960;
constexpr int kDustWarmUpSteps = 180;
constexpr int kMaxBirds = 20;

double dustAmount(double t);
double flockAmount(double t);
// Number of indices i = 0, 1, ... with i < bound (0 when bound <= 0).
int countBelow(double bound);

class ParticlePainter {
public:
    virtual void flake(double x, double y, double z) = 0;
    virtual void bird(double x, double y, double z, int frame) = 0;   // frame 0..13

protected:
    ~ParticlePainter() = default;
};

void walkDust(double t, ParticlePainter& painter);
void walkBirds(double t, ParticlePainter& painter);

void drawDust(RenderContext& ctx, ShowEffect& effect);
void drawBirds(RenderContext& ctx, ShowEffect& effect);
