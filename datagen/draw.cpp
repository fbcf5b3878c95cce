/*
 * Software drawing tools for generated pictures: repeatable hashes and noise, soft-edged shapes, a
 * pinhole camera, and drawing and blurring on float masks. Randomness comes from coordinates and
 * seeds or from a Scatter's state, so equal inputs give equal pictures. Most shape tests compute a
 * signed distance, negative inside, and pass it to softInside for an antialiased edge. Mask
 * drawing mostly keeps the larger of old and new values, so overlaps do not add up; blurImage
 * reuses the mask blur one colour channel at a time.
 */
#include "datagen/draw.h"

#include <algorithm>

// Unsigned arithmetic wraps, so negative coordinates hash like others. The rotation and the
// separate multipliers keep (x, y) and (y, x) from being treated alike; the closing shifts and
// multiplications spread each input bit over the word.
uint32_t hashInts(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= uint32_t(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float hash01(int32_t x, int32_t y, uint32_t seed)
{
    // Keeps the top 24 bits, which a float holds exactly. Dividing by 2^24 - 1 makes both 0 and 1
    // possible, unlike Scatter::next, which divides by 2^24 and stays below 1.
    return float(hashInts(x, y, seed) >> 8) * (1.0f / 16777215.0f);
}

float Scatter::next()
{
    // The state advances linearly and the returned word is a scrambled copy of it, so the sequence
    // depends only on the starting state.
    state = state * 747796405u + 2891336453u;
    uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    word = (word >> 22u) ^ word;
    return float(word >> 8) * (1.0f / 16777216.0f);
}

namespace {

// A period of 0 or less means no wrapping. C++ remainders keep the sign of the dividend, hence the
// correction: -1 with period 4 gives 3.
int wrapIndex(int i, int period)
{
    if (period <= 0)
        return i;
    const int m = i % period;
    return m < 0 ? m + period : m;
}

// Runs from 0 to 1 with zero slope and zero curvature at both ends, which hides the lattice lines
// in the noise.
float quintic(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}   // namespace

float valueNoise(float x, float y, uint32_t seed, int period)
{
    // floor rather than a cast, so that the fraction stays in 0..1 for negative coordinates too.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = quintic(x - fx), ty = quintic(y - fy);
    // The period counts lattice cells: with period 4, x = 3.5 blends columns 3 and 0, so the
    // pattern tiles.
    const int x0 = wrapIndex(ix, period), x1 = wrapIndex(ix + 1, period);
    const int y0 = wrapIndex(iy, period), y1 = wrapIndex(iy + 1, period);
    const float a = hash01(x0, y0, seed), b = hash01(x1, y0, seed);
    const float c = hash01(x0, y1, seed), d = hash01(x1, y1, seed);
    return mixf(mixf(a, b, tx), mixf(c, d, tx), ty);
}

// Each octave doubles the frequency, and the period with it, so the sum still tiles at the
// original size. Dividing by the total weight keeps the range of one octave: three octaves at gain
// 0.5 weigh 1 + 0.5 + 0.25 = 1.75. octaves must be at least 1.
float fbm(float x, float y, uint32_t seed, int octaves, int period, float gain)
{
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(x, y, seed + uint32_t(o) * 1013u, period);
        total += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
        if (period > 0)
            period *= 2;
    }
    return sum / total;
}

float ridged(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Folds the noise about its middle: 0.5 becomes a crest of 1, while 0 and 1 become 0.
        // Squaring narrows the crests: noise 0.25 folds to 0.5 and counts 0.25.
        const float n = 1.0f - std::fabs(2.0f * valueNoise(x, y, seed + uint32_t(o) * 7919u) - 1.0f);
        sum += amplitude * n * n;
        total += amplitude;
        amplitude *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
    }
    return sum / total;
}

float segmentDistance(V2 p, V2 a, V2 b)
{
    const V2 ab = b - a, ap = p - a;
    const float len2 = dot(ab, ab);
    // Clamping holds the nearest point between the ends; a segment of zero length falls back to
    // the distance from a.
    const float t = len2 > 0.0f ? clamp01(dot(ap, ab) / len2) : 0.0f;
    return length(ap - ab * t);
}

float softBox(V2 p, V2 centre, V2 halfSize, float soft)
{
    const float dx = std::fabs(p.x - centre.x) - halfSize.x;
    const float dy = std::fabs(p.y - centre.y) - halfSize.y;
    // Only one of the two parts is nonzero. With half size (2, 1), an offset of (5, 5) gives 3 and
    // 4, so 5 outside; the centre gives -1, the distance to the nearest side.
    const float outside = length(V2{std::max(dx, 0.0f), std::max(dy, 0.0f)});
    const float inside = std::min(std::max(dx, dy), 0.0f);
    return softInside(outside + inside, soft);
}

float softEllipse(V2 p, V2 centre, float rx, float ry, float soft)
{
    const V2 q{(p.x - centre.x) / rx, (p.y - centre.y) / ry};
    const float k = length(q);
    // An estimate that is exact for circles. With radii 4 and 2, the point (6, 0) gives 1 though
    // it lies 2 away, so the soft edge is wider along the long axis. Both radii must be nonzero.
    const float d = (k - 1.0f) * std::min(rx, ry);
    return softInside(d, soft);
}

// World up is +y, so the view must not point straight up or down: the cross product would vanish.
// A field of view of 90 degrees gives focal 1, and u or v of 1 then lies 45 degrees off the axis.
Camera lookAt(V3 eye, V3 target, float fovDegrees)
{
    Camera c;
    c.eye = eye;
    c.forward = normalised(target - eye);
    c.right = normalised(cross(c.forward, V3{0, 1, 0}));
    c.up = cross(c.right, c.forward);
    c.focal = 1.0f / std::tan(0.5f * fovDegrees * kPi / 180.0f);
    return c;
}

V3 cameraRay(const Camera& camera, float u, float v)
{
    return normalised(camera.forward * camera.focal + camera.right * u + camera.up * v);
}

// Inverse of cameraRay: a point along the ray for (u, v) projects back to (u, v). Points behind
// the eye or almost level with it return false and leave out untouched.
bool project(const Camera& camera, V3 point, V2& out)
{
    const V3 d = point - camera.eye;
    const float z = dot(d, camera.forward);
    if (z <= 1e-5f)
        return false;
    out = {dot(d, camera.right) * camera.focal / z, dot(d, camera.up) * camera.focal / z};
    return true;
}

// The plane is dot(n, p) = d and the result is in lengths of dir. A negative result means no hit
// ahead: either the plane lies behind or the ray runs parallel to it.
float rayPlane(V3 origin, V3 dir, V3 n, float d)
{
    const float denom = dot(n, dir);
    if (std::fabs(denom) < 1e-9f)
        return -1.0f;
    return (d - dot(n, origin)) / denom;
}

float Mask::sample(float x, float y, bool wrap) const
{
    // Pixel centres lie at halves: x = 2.5 returns column 2 exactly, and x = 3 the mean of columns
    // 2 and 3.
    const float fx = std::floor(x - 0.5f), fy = std::floor(y - 0.5f);
    const float tx = x - 0.5f - fx, ty = y - 0.5f - fy;
    auto get = [&](int ix, int iy) {
        if (wrap) {
            ix = wrapIndex(ix, width);
            iy = wrapIndex(iy, height);
        } else {
            ix = std::clamp(ix, 0, width - 1);
            iy = std::clamp(iy, 0, height - 1);
        }
        return at(ix, iy);
    };
    const int ix = int(fx), iy = int(fy);
    return mixf(mixf(get(ix, iy), get(ix + 1, iy), tx), mixf(get(ix, iy + 1), get(ix + 1, iy + 1), tx), ty);
}

// Scanline fill by the even-odd rule; points are fractions of the mask's width and height.
// Coverage is counted on a finer grid, supersample squared samples to a pixel, and gathered in row
// until the pixel row is complete.
void fillPolygon(Mask& mask, const std::vector<V2>& points, float value, int supersample)
{
    if (points.size() < 3)
        return;
    float minY = points[0].y, maxY = points[0].y;
    for (const V2& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int sw = mask.width * supersample, sh = mask.height * supersample;
    const int y0 = std::max(0, int(std::floor(minY * float(sh))));
    const int y1 = std::min(sh - 1, int(std::ceil(maxY * float(sh))));
    const float weight = value / float(supersample * supersample);
    std::vector<float> crossings;
    std::vector<float> row(size_t(mask.width));
    int currentRow = -1;
    auto flush = [&]() {
        if (currentRow < 0)
            return;
        // The min removes rounding excess from the summed weights; the max leaves brighter earlier
        // drawing in place.
        for (int x = 0; x < mask.width; ++x)
            if (row[size_t(x)] > 0.0f)
                mask.at(x, currentRow) = std::max(mask.at(x, currentRow), std::min(row[size_t(x)], value));
        std::fill(row.begin(), row.end(), 0.0f);
    };
    for (int sy = y0; sy <= y1; ++sy) {
        const int pixelRow = sy / supersample;
        if (pixelRow != currentRow) {
            flush();
            currentRow = pixelRow;
        }
        const float y = (float(sy) + 0.5f) / float(sh);
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const V2 a = points[i], b = points[(i + 1) % points.size()];
            // Counting just one end as inside makes a shared corner count once and skips
            // horizontal edges, which would divide by zero below.
            if ((a.y <= y) != (b.y <= y))
                crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Takes the samples whose centres lie between the crossings: with sw = 8, crossings
            // 0.25 and 0.75 give samples 2 to 5.
            const int xa = std::max(0, int(std::ceil(crossings[i] * float(sw) - 0.5f)));
            const int xb = std::min(sw - 1, int(std::floor(crossings[i + 1] * float(sw) - 0.5f)));
            for (int sx = xa; sx <= xb; ++sx)
                row[size_t(sx / supersample)] += weight;
        }
    }
    // The loop flushes a row only when the next begins, so the last one is still pending.
    flush();
}

void strokePolyline(Mask& mask, const std::vector<V2>& points, const std::vector<float>& widths, float value,
                    float soft, bool wrap)
{
    // Points and widths are both fractions of the mask's width, vertically too. widths needs one
    // entry per point and is measured from the centre line to the edge.
    const float scale = float(mask.width);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const V2 a = points[i] * scale, b = points[i + 1] * scale;
        const float wa = widths[i] * scale, wb = widths[i + 1] * scale;
        const float reach = std::max(wa, wb) + 2.0f * soft + 1.0f;
        const int xa = int(std::floor(std::min(a.x, b.x) - reach)), xb = int(std::ceil(std::max(a.x, b.x) + reach));
        const int ya = int(std::floor(std::min(a.y, b.y) - reach)), yb = int(std::ceil(std::max(a.y, b.y) + reach));
        const V2 ab = b - a;
        // The floor avoids dividing by zero when a point repeats; that piece is drawn as a disc.
        const float len2 = std::max(dot(ab, ab), 1e-9f);
        for (int y = ya; y <= yb; ++y) {
            for (int x = xa; x <= xb; ++x) {
                int px = x, py = y;
                if (wrap) {
                    // The loop runs past the borders and each pixel is folded back, so a stroke
                    // leaving one side enters at the opposite one.
                    px = wrapIndex(x, mask.width);
                    py = wrapIndex(y, mask.height);
                } else if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) {
                    continue;
                }
                const V2 p{float(x) + 0.5f, float(y) + 0.5f};
                const float t = clamp01(dot(p - a, ab) / len2);
                const float d = length(p - (a + ab * t));
                const float w = mixf(wa, wb, t);
                const float c = value * softInside(d - w, soft);
                float& m = mask.at(px, py);
                m = std::max(m, c);
            }
        }
    }
}

// Centre and radius are in pixels, unlike the fractions of strokePolyline. Additive stamps pile up
// without an upper limit.
void stampDisc(Mask& mask, V2 centre, float radius, float value, bool wrap, bool additive)
{
    const float reach = radius + 2.0f;
    for (int y = int(std::floor(centre.y - reach)); y <= int(std::ceil(centre.y + reach)); ++y) {
        for (int x = int(std::floor(centre.x - reach)); x <= int(std::ceil(centre.x + reach)); ++x) {
            int px = x, py = y;
            if (wrap) {
                px = wrapIndex(x, mask.width);
                py = wrapIndex(y, mask.height);
            } else if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) {
                continue;
            }
            const float d = length(V2{float(x) + 0.5f, float(y) + 0.5f} - centre);
            const float c = value * softInside(d - radius, 0.75f);
            float& m = mask.at(px, py);
            m = additive ? m + c : std::max(m, c);
        }
    }
}

namespace {

// One horizontal box pass over `count` rows of `length` floats with the given stride.
template <typename Get, typename Set>
void boxPass(int length, int radius, bool wrap, Get get, Set set, std::vector<float>& scratch)
{
    scratch.resize(size_t(length));
    const float norm = 1.0f / float(2 * radius + 1);
    auto fetch = [&](int i) {
        if (wrap)
            return get(wrapIndex(i, length));
        return get(std::clamp(i, 0, length - 1));
    };
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        sum += fetch(i);
    for (int i = 0; i < length; ++i) {
        // A sliding sum: each step adds the cell entering the window and drops the one leaving, so
        // the cost does not grow with the radius. Results wait in scratch because writing them at
        // once would alter cells still to be read.
        scratch[size_t(i)] = sum * norm;
        sum += fetch(i + radius + 1) - fetch(i - radius);
    }
    for (int i = 0; i < length; ++i)
        set(i, scratch[size_t(i)]);
}

}   // namespace

void blurMask(Mask& mask, int radius, bool wrap)
{
    if (radius <= 0)
        return;
    std::vector<float> scratch;
    // Three box passes come close to a Gaussian; a value spreads up to three times the radius
    // along each axis.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height; ++y)
            boxPass(mask.width, radius, wrap, [&](int i) { return mask.at(i, y); },
                    [&](int i, float v) { mask.at(i, y) = v; }, scratch);
        for (int x = 0; x < mask.width; ++x)
            boxPass(mask.height, radius, wrap, [&](int i) { return mask.at(x, i); },
                    [&](int i, float v) { mask.at(x, i) = v; }, scratch);
    }
}

void blurImage(Image& image, int radius, bool wrap)
{
    Mask channel(image.width, image.height);
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < image.pixels.size(); ++i)
            channel.values[i] = c == 0 ? image.pixels[i].r : (c == 1 ? image.pixels[i].g : image.pixels[i].b);
        blurMask(channel, radius, wrap);
        for (size_t i = 0; i < image.pixels.size(); ++i)
            (c == 0 ? image.pixels[i].r : (c == 1 ? image.pixels[i].g : image.pixels[i].b)) = channel.values[i];
    }
}

void shadePixels(Image& image, const std::function<Rgb(float u, float v, int x, int y)>& f)
{
    const float sx = 2.0f / float(image.width), sy = 2.0f / float(image.height);
    for (int y = 0; y < image.height; ++y) {
        // Row 0 is the top, so v falls from near 1 to near -1. Sampling at pixel centres gives u =
        // -0.75, -0.25, 0.25, 0.75 for a width of 4.
        const float v = 1.0f - (float(y) + 0.5f) * sy;
        for (int x = 0; x < image.width; ++x) {
            const float u = (float(x) + 0.5f) * sx - 1.0f;
            image.at(x, y) = f(u, v, x, y);
        }
    }
}
