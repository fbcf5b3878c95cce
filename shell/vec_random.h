// Vectors and random numbers shared by the demo and the screensaver.
//
// Vec3: a state and three floats. state 0 = no value, 1 = ordinary vector,
// 2 = unit vector (the result of normalise).
//  - add/subtract: both states non-zero -> component-wise result, state 1;
//    otherwise the zero vector with state 1.
//  - scale: a's state non-zero -> components times s, a's state kept;
//    otherwise the zero vector with state 1.
//  - normalise (in place): only for state 1; a length below 1e-8 gives zero
//    components; state becomes 2. Other states are left unchanged.
//
// The generator is the program-wide linear congruential generator whose exact
// sequence the scenes rely on: state = state * 214013 + 2531011 (mod 2^32),
// result = (state >> 16) & 0x7FFF. The state is 1 before the first seeding,
// so the first three values are 41, 18467, 6334. discardDraws(n) takes n values
// and forgets them (a layer skipping the draws it does not use).
//
// kPi: the one value of pi the show and the screensaver compute with.
// saturate limits to 0..1 (NaN stays NaN); truncTowardZero drops the fraction
// toward zero; fraction(x) = x - truncTowardZero(x) (negative for negative x).
#pragma once
#include <cmath>
#include <cstdint>

struct Vec3 {
    int32_t state = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 makeVec3(float x, float y, float z) { return Vec3{1, x, y, z}; }

Vec3 add(const Vec3& a, const Vec3& b);
Vec3 subtract(const Vec3& a, const Vec3& b);
Vec3 scale(const Vec3& a, float s);
void normalise(Vec3& a);

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return add(a, b); }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return subtract(a, b); }
inline Vec3 operator*(const Vec3& a, float s) { return scale(a, s); }

void seedRandom(uint32_t seed);
int nextRandom();          // 0 .. 32767
double unitRandom();       // nextRandom() / 32767.0, both ends included
uint32_t randomState();    // current generator state (for tests and tools)
void discardDraws(int count);

constexpr double kPi = 3.14159265358979323846;

inline double saturate(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }
inline double truncTowardZero(double x) { return std::trunc(x); }
inline double fraction(double x) { return x - std::trunc(x); }
