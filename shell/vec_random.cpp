/*
 * Does vector arithmetic that checks a state tag in its operands, and draws random numbers from
 * one shared generator state.
 */
#include "shell/vec_random.h"

#include <cmath>

Vec3 add(const Vec3& a, const Vec3& b)
{
    if (a.state == 0 || b.state == 0) return makeVec3(0, 0, 0);
    return makeVec3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vec3 subtract(const Vec3& a, const Vec3& b)
{
    if (a.state == 0 || b.state == 0) return makeVec3(0, 0, 0);
    return makeVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vec3 scale(const Vec3& a, float s)
{
    if (a.state == 0) return makeVec3(0, 0, 0);
    return Vec3{a.state, a.x * s, a.y * s, a.z * s};
}

void normalise(Vec3& a)
{
    // The 2 set at the end makes a repeated call return here.
    if (a.state != 1) return;
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (length < 1e-8f) {
        a.x = a.y = a.z = 0.0f;
    } else {
        a.x /= length;
        a.y /= length;
        a.z /= length;
    }
    a.state = 2;
}

namespace {
uint32_t generatorState = 1;
}

void seedRandom(uint32_t seed) { generatorState = seed; }

int nextRandom()
{
    // Wraps at 32 bits; from seed 1 the state becomes 2745024 and the draw is 41.
    generatorState = generatorState * 214013u + 2531011u;
    return static_cast<int>((generatorState >> 16) & 0x7FFF);
}

double unitRandom() { return nextRandom() * (1.0 / 32767.0); }

// Seeding with this value later repeats the draws that follow.
uint32_t randomState() { return generatorState; }

void discardDraws(int count)
{
    // A zero or negative count leaves the generator unchanged.
    for (int i = 0; i < count; ++i) nextRandom();
}
