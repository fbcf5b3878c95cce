// The procedural drawing toolkit of the data generator, in plain C++:
// hashing and value noise (optionally periodic, so textures tile), fbm,
// smooth steps and soft shapes (coverage 0..1 with a soft edge), a small
// pinhole camera for perspective pictures, polygon and stroke masks with
// supersampling, and blurs.
//  - every random value comes from hash01(ints, seed): no global state, so a
//    picture is the same whatever order or thread draws it;
//  - a period of 0 means "does not repeat"; a period p > 0 makes noise(x + p) =
//    noise(x) for the lattice frequency 1 (fbm multiplies it per octave).
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "datagen/image.h"

constexpr float kPi = 3.14159265358979f;

// ---- scalar helpers ----
inline float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
inline float mixf(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline float fracf(float x) { return x - std::floor(x); }

// ---- hashing and noise ----
uint32_t hashInts(int32_t x, int32_t y, uint32_t seed);
float hash01(int32_t x, int32_t y, uint32_t seed);   // 0 .. 1
// A small deterministic generator for scattering shapes.
struct Scatter {
    uint32_t state;
    explicit Scatter(uint32_t seed) : state(seed * 747796405u + 2891336453u) {}
    float next();                                    // 0 .. 1
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
};

float valueNoise(float x, float y, uint32_t seed, int period = 0);   // 0 .. 1, smooth
// Fractal sum of octaves, normalised to about 0 .. 1.
float fbm(float x, float y, uint32_t seed, int octaves, int period = 0, float gain = 0.5f);
// 1 at the crest of ridges, 0 in the valleys.
float ridged(float x, float y, uint32_t seed, int octaves);

// ---- 2-D vectors and soft shapes ----
struct V2 {
    float x = 0.0f, y = 0.0f;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float length(V2 a) { return std::sqrt(dot(a, a)); }

// Distance from p to the segment ab.
float segmentDistance(V2 p, V2 a, V2 b);
// Coverage of a shape given its distance field d (negative inside), with an
// edge softness in the same units.
inline float softInside(float d, float soft) { return 1.0f - smoothstep(-soft, soft, d); }
inline float softDisc(V2 p, V2 centre, float radius, float soft)
{
    return softInside(length(p - centre) - radius, soft);
}
float softBox(V2 p, V2 centre, V2 halfSize, float soft);
// Ellipse coverage (approximate distance), axes rx, ry.
float softEllipse(V2 p, V2 centre, float rx, float ry, float soft);

// ---- 3-D vectors and the pinhole camera ----
struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalised(V3 a)
{
    const float l = length(a);
    return l > 1e-12f ? a * (1.0f / l) : V3{0, 0, 0};
}

struct Camera {
    V3 eye;
    V3 forward, right, up;   // orthonormal
    float focal = 1.0f;      // 1 / tan(half the vertical field of view)
};
// A camera at eye looking at target, vertical field of view in degrees.
Camera lookAt(V3 eye, V3 target, float fovDegrees);
// Ray direction (unit) through the picture point (u, v), both -1 .. 1, v up.
V3 cameraRay(const Camera& camera, float u, float v);
// Picture coordinates of a world point (u, v in -1 .. 1); false behind the eye.
bool project(const Camera& camera, V3 point, V2& out);
// Distance along the ray to the plane dot(n, p) = d; negative when parallel or behind.
float rayPlane(V3 origin, V3 dir, V3 n, float d);

// ---- rasters ----
// Single-channel coverage raster (rows from the top).
struct Mask {
    int width = 0, height = 0;
    std::vector<float> values;
    Mask() = default;
    Mask(int w, int h) : width(w), height(h), values(size_t(w) * size_t(h), 0.0f) {}
    float& at(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
    float at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
    float sample(float x, float y, bool wrap) const;   // bilinear, pixel units
};

// Fills a polygon (picture coordinates 0..1, y down) into the mask at the given
// supersampling factor per axis, adding `value` under it (max-combined).
void fillPolygon(Mask& mask, const std::vector<V2>& points, float value = 1.0f, int supersample = 4);
// A stroke of varying width along a polyline (picture coordinates 0..1), width
// per point in the same units, max-combined with a soft edge of `soft` pixels.
void strokePolyline(Mask& mask, const std::vector<V2>& points, const std::vector<float>& widths, float value,
                    float soft = 0.7f, bool wrap = false);
// A soft dot (radius in pixels), max-combined or added.
void stampDisc(Mask& mask, V2 centrePixels, float radiusPixels, float value, bool wrap, bool additive);

// Box blurs (three passes approximate a Gaussian of about the given radius).
void blurMask(Mask& mask, int radius, bool wrap);
void blurImage(Image& image, int radius, bool wrap);

// Runs f(x, y) -> Rgb for every pixel, with (u, v) the centre of the pixel in
// picture coordinates (u right -1..1, v up -1..1).
void shadePixels(Image& image, const std::function<Rgb(float u, float v, int x, int y)>& f);

// A vignette factor for (u, v): 1 in the middle, `edge` at the corners.
inline float vignette(float u, float v, float edge)
{
    const float r2 = 0.5f * (u * u + v * v);
    return mixf(1.0f, edge, smoothstep(0.15f, 1.0f, r2));
}
// Fine photographic grain around 0 (deterministic per pixel).
inline float grain(int x, int y, uint32_t seed) { return hash01(x, y, seed) - 0.5f; }
