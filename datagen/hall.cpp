/*
 * Traces straight rays through a long hall and turns what they meet into linear light. Each pixel
 * averages four rays; for each ray the bounding walls, floor and vault give a first hit, which a
 * transverse rib may then replace if it stands nearer. The final hit is coloured as a view out, a
 * door of light, a cell door or lit stone, then faded by haze and brightened by sunlit dust.
 * Openings are yes/no masks over the wall planes, and the same masks serve both the visible
 * picture and the sun test, so the light patches match the windows seen.
 */
#include "datagen/hall.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands for "no hit". Because a hit must be strictly nearer than the current one, a distance of
// exactly kFar never registers.
constexpr float kFar = 1e9f;
constexpr float kPointedRadiusFactor = 1.45f;   // pointed arch: arcs of 1.45 x the half-width
constexpr int kShaftSteps = 40;

// None remains when a ray meets nothing, for example one running straight back along -z, since
// there is no wall at z = 0.
enum class Surface { None, Floor, WindowWall, CellWall, Vault, End, RibFace, RibSoffit };

// The normal points into the hall, which the sun test relies on when it nudges the point off the
// surface. It stays zero when nothing was hit.
struct Hit {
    float t = kFar;
    Surface surface = Surface::None;
    V3 point;
    V3 normal;
};

// Exit distance of a ray from inside a circle (centre cx, cy; radius r) in the x-y plane.
float circleExit(V3 o, V3 d, float cx, float cy, float r)
{
    const float ox = o.x - cx, oy = o.y - cy;
    const float a = d.x * d.x + d.y * d.y;
    if (a < 1e-12f)
        return kFar;
    const float b = 2.0f * (ox * d.x + oy * d.y);
    const float c = ox * ox + oy * oy - r * r;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return kFar;
    // The larger root is where the ray leaves the circle. From inside, c is negative, so the other
    // root lies behind the origin.
    return (-b + std::sqrt(disc)) / (2.0f * a);
}

// Is (x, y) inside the hall's cross-section shrunk by `inset`?
bool insideSection(const Hall& h, float x, float y, float inset)
{
    const float w = h.halfWidth - inset;
    if (y < 0.0f || std::fabs(x) > w)
        return false;
    // A flat ceiling is lowered by the inset here, so its ribs also hang below it; the curved
    // vaults apply the inset to their radius instead.
    if (y <= h.wallHeight - (h.vault == Vault::Flat ? inset : 0.0f))
        return true;
    switch (h.vault) {
    case Vault::Flat:
        return false;
    case Vault::Round:
        return x * x + (y - h.wallHeight) * (y - h.wallHeight) <= w * w;
    case Vault::Pointed: {
        // The section is the overlap of two discs whose centres lie beyond the middle, each on the
        // side opposite its arc. With halfWidth 1.2 the radius is 1.74 and the offset 0.54, so the
        // right arc, centred at x = -0.54, meets the wall at 1.2 and the arcs cross about 1.65
        // above the springing.
        const float r = kPointedRadiusFactor * h.halfWidth;
        const float offset = r - h.halfWidth;
        const float dy = y - h.wallHeight;
        const float ri = r - inset;
        return (x + offset) * (x + offset) + dy * dy <= ri * ri && (x - offset) * (x - offset) + dy * dy <= ri * ri;
    }
    }
    return false;
}

// Assumes the origin is inside the hall: each plane is tried only when the ray heads towards it,
// and the nearest crossing wins. That works because the section is convex, so the first boundary
// crossed is the one seen.
Hit castShell(const Hall& h, V3 o, V3 d)
{
    Hit hit;
    auto consider = [&](float t, Surface s) {
        // The lower bound stops a ray from hitting the surface it starts on.
        if (t > 1e-4f && t < hit.t) {
            hit.t = t;
            hit.surface = s;
        }
    };
    if (d.x > 0.0f)
        consider((h.halfWidth - o.x) / d.x, Surface::CellWall);
    if (d.x < 0.0f)
        consider((-h.halfWidth - o.x) / d.x, Surface::WindowWall);
    if (d.y < 0.0f)
        consider(-o.y / d.y, Surface::Floor);
    if (d.z > 0.0f)
        consider((h.length - o.z) / d.z, Surface::End);
    if (d.y > 0.0f) {
        if (h.vault == Vault::Flat) {
            consider((h.wallHeight - o.y) / d.y, Surface::Vault);
        } else {
            auto vaultExit = [&](float cx, float r) {
                const float t = circleExit(o, d, cx, h.wallHeight, r);
                // Only the part of the circle above the springing is real vault; below it the
                // walls bound the hall.
                if (o.y + t * d.y >= h.wallHeight)
                    consider(t, Surface::Vault);
            };
            if (h.vault == Vault::Round) {
                vaultExit(0.0f, h.halfWidth);
            } else {
                const float r = kPointedRadiusFactor * h.halfWidth;
                // Both arcs are offered and the nearer exit is kept, which is the boundary of the
                // overlap that insideSection tests.
                vaultExit(-(r - h.halfWidth), r);
                vaultExit(r - h.halfWidth, r);
            }
        }
    }
    hit.point = o + d * hit.t;
    switch (hit.surface) {
    case Surface::Floor: hit.normal = {0, 1, 0}; break;
    case Surface::WindowWall: hit.normal = {1, 0, 0}; break;
    case Surface::CellWall: hit.normal = {-1, 0, 0}; break;
    case Surface::End: hit.normal = {0, 0, -1}; break;
    case Surface::Vault:
        // Curved vaults take their normal towards the line x = 0, y = wallHeight, whichever arc
        // was hit.
        hit.normal = h.vault == Vault::Flat ? V3{0, -1, 0}
                                            : normalised(V3{-hit.point.x, h.wallHeight - hit.point.y, 0.0f});
        break;
    default: break;
    }
    return hit;
}

// The transverse arches: slabs of thickness ribThickness around z = k * bay,
// filling the section between the shell and the shell shrunk by ribDepth.
void castRibs(const Hall& h, V3 o, V3 d, Hit& hit)
{
    if (!h.ribs || d.z <= 1e-4f)
        return;
    const float half = 0.5f * h.ribThickness;
    // Starts at the last rib whose front lies at or before the origin, so an eye standing within a
    // slab still meets it. With bay 2.4, half 0.16 and o.z 4.9, floor(5.06 / 2.4) gives k = 2, the
    // slab from 4.64 to 4.96. No rib is placed at z = 0.
    for (int k = std::max(1, int(std::floor((o.z + half) / h.bay))); float(k) * h.bay - half < h.length; ++k) {
        const float front = float(k) * h.bay - half;
        const float tf = (front - o.z) / d.z;
        // Slabs come in order of z, so once one starts behind the current hit, all later ones do
        // too.
        if (tf >= hit.t)
            return;
        if (tf > 0.0f) {
            const V3 q = o + d * tf;
            if (insideSection(h, q.x, q.y, 0.0f) && !insideSection(h, q.x, q.y, h.ribDepth)) {
                hit = {tf, Surface::RibFace, q, {0, 0, -1}};
                return;
            }
        }
        const float tb = (front + h.ribThickness - o.z) / d.z;
        if (tb > 0.0f && tb < hit.t) {
            const V3 q = o + d * tb;
            // The ray entered the slab through the clear opening but is outside it at the back, so
            // it struck the underside on the way. The hit is put halfway through the slab rather
            // than solved for: entering at 2.0 and leaving at 2.4 gives 2.2. With the origin
            // inside the slab, the entry counts as 0.
            if (!insideSection(h, q.x, q.y, h.ribDepth)) {
                const float tm = std::max(tf, 0.0f) * 0.5f + tb * 0.5f;
                const V3 m = o + d * tm;
                const float ny = m.y > h.wallHeight ? (h.wallHeight - m.y) : 0.0f;
                hit = {tm, Surface::RibSoffit, m, normalised(V3{-m.x, ny, 0.0f})};
                return;
            }
        }
    }
}

// Openings of the window wall at (z, y): 1 open, 0 stone or bar.
float windowOpening(const Hall& h, float z, float y)
{
    if (h.windowWall == WindowWall::Plain || z < 0.0f || z > h.length)
        return 0.0f;
    const float local = fracf(z / h.bay) * h.bay;   // 0 .. bay, arches at 0 and bay
    if (h.windowWall == WindowWall::Arcade) {
        const float column = 0.22f;
        if (local < column || local > h.bay - column)
            return 0.0f;
        const float span = 0.5f * (h.bay - 2.0f * column);
        const float centre = 0.5f * h.bay;
        // Puts the crown of the arch 0.15 below wallHeight. With bay 2.4 and wallHeight 2.0 the
        // span is 0.98, the springing 0.87 and the crown 1.85.
        const float spring = h.wallHeight - span - 0.15f;
        if (y < 0.45f)
            return 0.0f;   // low parapet
        if (y <= spring)
            return 1.0f;
        const float dz = local - centre;
        return (dz * dz + (y - spring) * (y - spring) <= span * span) ? 1.0f : 0.0f;
    }
    const float halfW = 0.5f * h.windowWidth * h.bay;
    const float dz = local - 0.5f * h.bay;
    if (std::fabs(dz) > halfW || y < h.windowBottom)
        return 0.0f;
    // The window has a semicircular head within windowTop. By default halfW is 0.384, so the curve
    // starts at 1.566.
    const float topSpring = h.windowTop - halfW;
    if (y > topSpring && dz * dz + (y - topSpring) * (y - topSpring) > halfW * halfW)
        return 0.0f;
    if (h.windowBars > 0) {
        // N bars make N + 1 gaps, with a half bar at each jamb. Four bars in a 0.768 wide window
        // are 0.1536 apart, and each covers 0.18 of that spacing, about 0.028.
        const float spacing = 2.0f * halfW / float(h.windowBars + 1);
        const float b = fracf((dz + halfW) / spacing);
        const float barHalf = 0.09f;
        if (b < barHalf || b > 1.0f - barHalf)
            return 0.0f;
        if (std::fabs(y - (h.windowBottom + 0.45f * (h.windowTop - h.windowBottom))) < 0.025f)
            return 0.0f;
    }
    return 1.0f;
}

// A round-headed doorway centred on x = 0, its head a semicircle as wide as the door; a half-width
// of 0 means no door.
float endOpening(const Hall& h, float x, float y)
{
    if (h.doorHalfWidth <= 0.0f || y < 0.0f)
        return 0.0f;
    if (std::fabs(x) > h.doorHalfWidth)
        return 0.0f;
    const float spring = h.doorHeight - h.doorHalfWidth;
    if (y <= spring)
        return 1.0f;
    return (x * x + (y - spring) * (y - spring) <= h.doorHalfWidth * h.doorHalfWidth) ? 1.0f : 0.0f;
}

// Does the sun reach point p through an opening?
float sunlit(const Hall& h, V3 p)
{
    const V3 s = h.toSun;
    float light = 0.0f;
    if (s.x < -1e-4f && h.windowWall != WindowWall::Plain) {
        // Follows the direction to the sun until it meets the plane of the window wall, then asks
        // the mask at that spot. Ribs are not tested, so they cast no shadow.
        const float k = (-h.halfWidth - p.x) / s.x;
        if (k >= 0.0f) {
            const V3 q = p + s * k;
            light = std::max(light, windowOpening(h, q.z, q.y));
        }
    }
    if (s.z > 1e-4f && h.doorHalfWidth > 0.0f) {
        const float k = (h.length - p.z) / s.z;
        if (k >= 0.0f) {
            const V3 q = p + s * k;
            if (std::fabs(q.x) <= h.halfWidth)
                light = std::max(light, endOpening(h, q.x, q.y));
        }
    }
    return light;
}

// Stone courses: tone of the block at (s, t) on a surface, with mortar joints.
float masonry(float s, float t, float course, float blockLength, uint32_t seed)
{
    const float row = std::floor(t / course);
    // Odd rows move by half a block, plus up to 0.2 of random shift per row, so vertical joints do
    // not line up. With 0.7 blocks, row 1 moves by 0.35 to 0.55.
    const float shift = fracf(row * 0.5f) * blockLength + hash01(int(row), 7, seed) * 0.2f;
    const float col = std::floor((s + shift) / blockLength);
    const float fs = fracf((s + shift) / blockLength) * blockLength;
    const float ft = fracf(t / course) * course;
    // Distance to the nearest block edge in either direction; below 0.008 it is full mortar, above
    // 0.03 plain stone.
    const float joint = std::min(std::min(fs, blockLength - fs), std::min(ft, course - ft));
    const float tone = 0.55f + 0.35f * hash01(int(col), int(row), seed);
    const float surface = 0.75f + 0.5f * fbm(s * 3.0f, t * 3.0f, seed + 11, 4);
    const float mortar = smoothstep(0.008f, 0.03f, joint);
    return tone * surface * mixf(0.45f, 1.0f, mortar);
}

Rgb albedo(const Hall& h, const Hit& hit)
{
    const V3 p = hit.point;
    float tone = 0.5f;
    switch (hit.surface) {
    case Surface::Floor: {
        tone = masonry(p.x + 7.0f, p.z, 0.9f, 0.9f, h.seed + 1);
        tone *= 0.8f + 0.2f * smoothstep(0.0f, 0.5f, h.halfWidth - std::fabs(p.x));
        break;
    }
    case Surface::WindowWall:
    case Surface::CellWall: {
        tone = masonry(p.z, p.y, 0.34f, 0.7f, h.seed + 2 + (hit.surface == Surface::CellWall ? 5u : 0u));
        tone *= 0.7f + 0.3f * smoothstep(0.0f, 0.6f, p.y + 0.25f * fbm(p.z, 0.0f, h.seed + 3, 3));   // damp at the foot
        break;
    }
    case Surface::Vault: {
        // Unrolls the curve into a length so courses keep their height around the vault: on a
        // round vault of half-width 1.2 it runs from 0 at the crown to about 1.88 at the
        // springing.
        const float arc = std::atan2(p.x, p.y - h.wallHeight + 0.001f) * h.halfWidth;
        tone = 0.85f * masonry(p.z, arc + 5.0f, 0.3f, 0.55f, h.seed + 4);
        break;
    }
    case Surface::End: tone = masonry(p.x + 3.0f, p.y, 0.34f, 0.7f, h.seed + 6); break;
    case Surface::RibFace:
    case Surface::RibSoffit: {
        const float angle = std::atan2(p.x, p.y - h.wallHeight * 0.5f);
        tone = 0.95f * (0.8f + 0.3f * fbm(p.x * 4.0f, p.y * 4.0f + p.z, h.seed + 8, 3));
        // Darkens the joints between the arch stones, one every 0.25 radian around a point at half
        // the wall height.
        tone *= mixf(0.6f, 1.0f, smoothstep(0.0f, 0.05f, std::fabs(fracf(angle * 4.0f) - 0.5f)));
        break;
    }
    case Surface::None: break;
    }
    return h.stone * tone;
}

// The other wall's barred cell doors: returns true and the colour when the point is in a door.
bool cellDoor(const Hall& h, const Hit& hit, float lit, Rgb& colour)
{
    // On false the colour is left untouched and the caller shades the wall as stone. Doors sit in
    // the middle of each bay, clear of the ribs' centre lines.
    if (!h.cellDoors || hit.surface != Surface::CellWall)
        return false;
    const V3 p = hit.point;
    const float local = fracf(p.z / h.bay) * h.bay - 0.5f * h.bay;
    const float halfDoor = 0.26f * h.bay;
    if (std::fabs(local) > halfDoor || p.y > 1.85f)
        return false;
    const float spacing = 2.0f * halfDoor / 9.0f;
    const float b = fracf((local + halfDoor) / spacing);
    const bool bar = b < 0.16f || b > 0.84f || std::fabs(p.y - 0.25f) < 0.03f || std::fabs(p.y - 1.55f) < 0.03f ||
                     p.y > 1.82f;
    if (bar) {
        // At a vertical bar's centre b is 0 or 1 and the shade 0.35; towards its edges it rises to
        // about 0.57.
        const float shade = 0.35f + 0.45f * std::sin(kPi * b);
        colour = Rgb{0.62f, 0.62f, 0.65f} * (shade * (1.4f * h.ambient + 1.0f * lit));
    } else {
        // Dark cells, some with a little daylight from a window high up inside.
        const float cellLight = smoothstep(0.55f, 0.9f, hash01(int(std::floor(p.z / h.bay)), 3, h.seed));
        // The hash depends on the bay alone, so a whole cell shares one brightness. Hashes up to
        // 0.55 leave it at the bare 0.012.
        colour = grey(0.012f + 0.22f * cellLight * smoothstep(0.2f, 1.7f, p.y));
    }
    return true;
}

Rgb shadeRay(const Hall& h, V3 o, V3 d, float jitter)
{
    Hit hit = castShell(h, o, d);
    // Must follow castShell, whose distance limits the search, and come before the opening tests,
    // so that a rib in front hides a window.
    castRibs(h, o, d, hit);
    Rgb colour;
    if (hit.surface == Surface::WindowWall && windowOpening(h, hit.point.z, hit.point.y) > 0.5f) {
        const float sky = 0.85f + 0.25f * fbm(hit.point.z * 0.6f, hit.point.y * 1.5f, h.seed + 20, 3);
        colour = h.outside * sky;
    } else if (hit.surface == Surface::End && endOpening(h, hit.point.x, hit.point.y) > 0.5f) {
        colour = grey(h.doorBrightness);
    } else {
        // The small step along the normal keeps the point inside the hall, so the wall it lies on
        // is still ahead when looking towards the sun.
        const float lit = sunlit(h, hit.point + hit.normal * 0.002f);
        if (!cellDoor(h, hit, lit, colour)) {
            const float facing = std::max(0.0f, dot(hit.normal, h.toSun));
            // Ambient: darker in the corners and farther down the hall.
            float corner = 1.0f;
            if (hit.surface == Surface::Floor)
                corner = 0.55f + 0.45f * smoothstep(0.0f, 0.45f, h.halfWidth - std::fabs(hit.point.x));
            if (hit.surface == Surface::WindowWall || hit.surface == Surface::CellWall)
                corner = 0.6f + 0.4f * smoothstep(0.0f, 0.5f, hit.point.y);
            if (hit.surface == Surface::RibSoffit)
                corner = 0.7f;
            // Falls off exponentially from the end wall: ten units away, exp(-3) leaves about 5
            // percent.
            const float nearDoor = h.doorGlow * std::exp(-0.3f * (h.length - hit.point.z)) *
                                   (0.4f + 0.6f * std::max(0.0f, -hit.normal.z + 0.5f * hit.normal.y + 0.3f));
            const float light = h.ambient * corner + h.sunStrength * lit * facing + nearDoor;
            colour = albedo(h, hit) * light;
        }
    }
    // Distance haze.
    const float fog = std::exp(-h.fogDensity * hit.t);
    colour = mixRgb(h.fogColour, colour, fog);
    // Light shafts: sunlit dust along the ray.
    if (h.dust > 0.0f) {
        // Caps the march so that steps never exceed 30 / 40 = 0.75, even for a ray that hit
        // nothing.
        const float reach = std::min(hit.t, 30.0f);
        const float step = reach / float(kShaftSteps);
        float shafts = 0.0f;
        for (int i = 0; i < kShaftSteps; ++i) {
            // One jitter shifts all the samples of a ray together: they stay evenly spaced, while
            // neighbouring rays differ, which turns banding into fine noise.
            const float t = (float(i) + jitter) * step;
            shafts += sunlit(h, o + d * t) * std::exp(-h.fogDensity * t);
        }
        // Multiplying by step makes the sum approximate an integral over distance. It is added
        // after the haze because each sample already carries its own fading.
        colour = colour + Rgb{1.0f, 0.95f, 0.85f} * (h.dust * 0.08f * shafts * step);
    }
    return colour;
}

}   // namespace

Image renderHall(const Hall& hall, const Camera& camera, int size)
{
    Image image(size, size);
    const float pixel = 2.0f / float(size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgb sum;
            for (int sy = 0; sy < 2; ++sy) {
                for (int sx = 0; sx < 2; ++sx) {
                    // Samples sit at 0.25 and 0.75 of the pixel on each axis; v is flipped because
                    // rows run downwards.
                    const float u = (float(x) + 0.25f + 0.5f * float(sx)) * pixel - 1.0f;
                    const float v = 1.0f - (float(y) + 0.25f + 0.5f * float(sy)) * pixel;
                    // Hashing the sub-pixel's grid position gives repeatable jitter that does not
                    // depend on drawing order.
                    const float jitter = hash01(x * 2 + sx, y * 2 + sy, hall.seed + 99);
                    sum = sum + shadeRay(hall, camera.eye, cameraRay(camera, u, v), jitter);
                }
            }
            image.at(x, y) = sum * 0.25f;
        }
    }
    return image;
}
