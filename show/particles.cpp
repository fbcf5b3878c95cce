/*
 * Works out where each flake and bird is from the time and a seeded random stream, then hands the
 * positions to a painter. walkDust and walkBirds hold the motion and make no GL calls, so another
 * ParticlePainter can receive the same positions; GlParticlePainter draws them. The stream is
 * shared state: adding, removing or reordering a draw changes every particle after it.
 */
#include "show/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/gl.h"
#include "render/quads.h"
#include "render/render_context.h"
#include "shell/vec_random.h"
#include "show/effect.h"

namespace {


constexpr double kFlakeHalfSize = 0.3;
constexpr double kBirdHalfSize = 0.8;

struct Flake {
    double x, y, z;
};

// Seven draws in a fixed order; riseRate is 0.005 for the flakes.
Flake nextFlake(int index, double t, double riseRate)
{
    const double depth = unitRandom();
    const double base = 40 * unitRandom() - 20;
    const double side = 8 * unitRandom() - 4;
    Flake flake;
    // One draw per statement fixes the order of the draws, which C++ would leave open between the
    // operands of a single expression.
    flake.x = side + std::sin(0.3 * unitRandom() * t + 0.3 * index);
    flake.z = depth + 4 * std::sin(0.3 * unitRandom() * t + 0.3 * index);
    const double speed = unitRandom() + 0.5;
    const double rise = riseRate * speed * t + 4 * unitRandom();
    // The height wraps within 48 units around base. At speed 1 and rate 0.005 a flake rises 0.24
    // units a second and starts over after 200 s.
    flake.y = 48 * fraction(rise) + base - 24;
    return flake;
}

}  // namespace

double dustAmount(double t) { return saturate(0.3 * (t - 110)) - saturate(0.3 * (t - 130)); }

double flockAmount(double t) { return saturate(0.1 * (t - 95)) - saturate(0.1 * (t - 145)); }

// Rounding up counts the whole indices below the bound: 2.0 gives 2 and 2.1 gives 3. NaN gives 0,
// and the cap keeps the cast within int.
int countBelow(double bound)
{
    if (!(bound > 0)) return 0;
    return static_cast<int>(std::ceil(std::min(bound, 1e9)));
}

void walkDust(double t, ParticlePainter& painter)
{
    const double amount = dustAmount(t);
    // The step count follows the amount, so the flakes start at a different place in the stream
    // while the dust fades. At amount 0.5, 90 steps use up 630 draws before the first of 480
    // flakes.
    const int warmUpSteps = countBelow(kDustWarmUpSteps * amount);
    for (int i = 0; i < warmUpSteps; ++i) nextFlake(i, t, 0.015);   // only advances the stream
    const int flakes = countBelow(kMaxFlakes * amount);
    for (int i = 0; i < flakes; ++i) {
        const Flake flake = nextFlake(i, t, 0.005);
        painter.flake(flake.x, flake.y, flake.z);
    }
}

void walkBirds(double t, ParticlePainter& painter)
{
    const int birds = countBelow(kMaxBirds * flockAmount(t));
    for (int i = 0; i < birds; ++i) {
        const double z = 4 * unitRandom();
        const double y0 = 10 * unitRandom() - 5;
        const double x0 = 20 * unitRandom() - 10;
        // The factor lies between 1 and 3, so a bird crosses its 20 units in about 50 to 17
        // seconds and then starts again.
        const double crossing = fraction(0.02 * (2 * unitRandom() + 1) * t);
        const double x = x0 + 20 * crossing - 10;
        const double y = y0 + 0.3 * (20 * crossing - 10);
        const int64_t beat = static_cast<int64_t>(std::trunc(20 * unitRandom() + 10 * t));
        // The remainder of a negative beat is negative in C++; adding 14 and reducing again keeps
        // the frame in range, so -3 becomes 11.
        const int frame = static_cast<int>(((beat % kBirdFrames) + kBirdFrames) % kBirdFrames);
        painter.bird(x, y, z, frame);
    }
}

// ---- GL painters (the render-to-texture pass's context is current) ----

namespace {

class GlParticlePainter final : public ParticlePainter {
public:
    GlParticlePainter(RenderContext& ctx, int32_t textureBase) : ctx_(ctx), textureBase_(textureBase) {}

    // Binds no texture itself, since all flakes share the one drawDust binds; bird binds its own
    // for each wing frame.
    void flake(double x, double y, double z) override
    {
        glPushMatrix();
        glTranslated(x, y, z);
        glColor3f(0.5f, 0.5f, 0.5f);
        drawPlainBillboard(kFlakeHalfSize, kFlakeHalfSize);
        glPopMatrix();
    }

    void bird(double x, double y, double z, int frame) override
    {
        constexpr double kUpright = 0.0;
        ctx_.bindTextureSlot(textureBase_ + kBirdTextureSlot + frame);
        glColor3f(1.0f, 1.0f, 1.0f);
        glPushMatrix();
        glTranslated(x, y, z);
        drawBillboard(kUpright, kBirdHalfSize, kBirdHalfSize);
        glPopMatrix();
    }

private:
    RenderContext& ctx_;
    int32_t textureBase_;
};

}  // namespace

// Relies on the caller for enabled texturing and blending. The blend only multiplies what is
// behind, so the flakes need no sorting by depth.
void drawDust(RenderContext& ctx, ShowEffect& effect)
{
    ctx.bindTextureSlot(effect.textureBase + kDustTextureSlot);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);   // each flake darkens what lies behind it
    GlParticlePainter painter(ctx, effect.textureBase);
    walkDust(effect.time, painter);
}

void drawBirds(RenderContext& ctx, ShowEffect& effect)
{
    // Set again here because the dust layer, which uses the same blend, is skipped when fragment
    // programs are unavailable.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_TEXTURE_2D);
    GlParticlePainter painter(ctx, effect.textureBase);
    walkBirds(effect.time, painter);
    glDisable(GL_TEXTURE_2D);
}
