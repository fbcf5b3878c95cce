/*
 * Draws the program's textures from formulas and seeded noise and writes them out as JPEG files.
 * Pictures are built in two ways: marks and shapes gather as coverage in a float mask that is
 * coloured at the end, or a lambda computes the grey of each pixel directly. Fixed seeds drive the
 * noise, and functions that share one random generator must draw from it in the same order to give
 * the same picture. A job list pairs file names with closures, and worker threads take jobs from
 * it through a shared counter until it is used up or one fails.
 */
#include "datagen/textures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "datagen/draw.h"

namespace {

Image maskToImage(const Mask& mask, Rgb colour)
{
    Image image(mask.width, mask.height);
    // One flat index serves both arrays, so the image must have the mask's size. Coverage is
    // clamped here, so masks may hold values outside 0 to 1.
    for (size_t i = 0; i < mask.values.size(); ++i)
        image.pixels[i] = colour * clamp01(mask.values[i]);
    return image;
}

// ---- film grain: specks, hairs and scratches on black; tiles ----

constexpr int kFilmSize = 512;

void scatterSpecks(Mask& mask, Scatter& rng)
{
    for (int i = 0; i < 170; ++i) {
        // Braces evaluate their items left to right, so x is drawn before y. Parentheses would
        // leave the order to the compiler and could change the picture.
        const V2 centre{rng.range(0, kFilmSize), rng.range(0, kFilmSize)};
        const float size = rng.next();
        // Cubing the draw keeps most specks tiny: a draw of 0.5 gives a radius of 0.625 pixels,
        // while 1 gives 2.55.
        const float radius = 0.35f + 2.2f * size * size * size;
        stampDisc(mask, centre, radius, rng.range(0.35f, 1.0f), true, false);
    }
}

void scatterDustClumps(Mask& mask, Scatter& rng, uint32_t seed)
{
    for (int i = 0; i < 9; ++i) {
        const V2 centre{rng.range(0, kFilmSize), rng.range(0, kFilmSize)};
        const float radius = rng.range(2.5f, 7.0f);
        const float brightness = rng.range(0.5f, 0.95f);
        // The outline reaches 1.4 times the radius when the noise is 1, so this box leaves room
        // for it and its soft edge. A radius of 7 gives a reach of 14 against an outline of 9.8.
        const int reach = int(radius * 1.8f) + 2;
        for (int y = -reach; y <= reach; ++y) {
            for (int x = -reach; x <= reach; ++x) {
                const float angle = std::atan2(float(y), float(x));
                // The noise is sampled around a circle, not along the angle, so the outline closes
                // without a step where atan2 jumps from pi to -pi. The offset of 7 per clump gives
                // each one a different shape.
                const float edge = radius * (0.6f + 0.8f * valueNoise(std::cos(angle) * 2.0f + float(i) * 7.0f,
                                                                     std::sin(angle) * 2.0f, seed));
                const float d = std::sqrt(float(x * x + y * y));
                const float c = brightness * softInside(d - edge, 0.8f);
                // Marks wrap round the tile so that it repeats without seams. Adding the size once
                // is enough because the reach is at most 14: a centre at 3 with x = -14 lands on
                // 501.
                const int px = (int(centre.x) + x + kFilmSize) % kFilmSize;
                const int py = (int(centre.y) + y + kFilmSize) % kFilmSize;
                // Taking the maximum lets overlapping marks merge instead of adding up to a
                // brighter patch.
                mask.at(px, py) = std::max(mask.at(px, py), c);
            }
        }
    }
}

// Hairs: long, thin, gently bending fibres (a random walk of the heading
// whose turning rate itself drifts slowly).
void drawHairs(Mask& mask, Scatter& rng)
{
    for (int i = 0; i < 6; ++i) {
        // Hairs are laid out in fractions of the tile, unlike the specks, which use pixels. Pixel
        // widths and steps are therefore divided by the tile size.
        V2 p{rng.next(), rng.next()};
        float angle = rng.range(0.0f, 2.0f * kPi);
        float turn = rng.range(-0.025f, 0.025f);
        // At least about 30 steps are drawn, so the division by steps - 1 below is never by zero.
        // At 3 pixels a step, hairs run for roughly 90 to 270 pixels.
        const int steps = int(rng.range(30.0f, 90.0f));
        const float width = rng.range(0.4f, 0.75f) / float(kFilmSize);
        const float brightness = rng.range(0.4f, 0.7f);
        std::vector<V2> points;
        std::vector<float> widths;
        for (int s = 0; s < steps; ++s) {
            points.push_back(p);
            // The sine is 0 at both ends and 1 in the middle, so a hair thins to 40% of its width
            // at its tips.
            const float taper = std::sin(kPi * float(s) / float(steps - 1));
            widths.push_back(width * (0.4f + 0.6f * taper));
            p = p + V2{std::cos(angle), std::sin(angle)} * (3.0f / float(kFilmSize));
            angle += turn;
            turn += rng.range(-0.008f, 0.008f);
            // The limit keeps a hair from curling up: 0.035 radians per 3-pixel step is a bend of
            // about 86 pixels radius at its tightest.
            turn = std::clamp(turn, -0.035f, 0.035f);
        }
        strokePolyline(mask, points, widths, brightness, 0.6f, true);
    }
}

void drawScratches(Mask& mask, Scatter& rng, uint32_t seed)
{
    for (int i = 0; i < 5; ++i) {
        const float x0 = rng.next() * kFilmSize;
        const float start = rng.next() * kFilmSize;
        // The span is at most the tile's height, so a scratch that wraps past the bottom does not
        // run over its own start.
        const float span = rng.range(0.4f, 1.0f) * kFilmSize;
        const float width = rng.range(0.35f, 0.8f);
        const float brightness = rng.range(0.45f, 0.85f);
        for (int s = 0; s < int(span); ++s) {
            const float y = start + float(s);
            // The noise takes the unwrapped y, so the sideways wander stays continuous where the
            // scratch crosses the tile's edge. Only the write position is wrapped.
            const float x = x0 + 3.0f * (valueNoise(y / 90.0f, float(i) * 13.0f, seed) - 0.5f);
            const float along = valueNoise(y / 25.0f, float(i) * 5.0f + 100.0f, seed);
            const float fade = std::sin(kPi * float(s) / span);
            // The second noise breaks the scratch into patches: nothing is drawn where it is below
            // 0.25, and full strength is reached at 0.6. The sine fades out both ends.
            const float value = brightness * fade * smoothstep(0.25f, 0.6f, along);
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = int(std::floor(x)) + dx;
                const float d = std::fabs(float(px) + 0.5f - x);
                const float c = value * softInside(d - width, 0.6f);
                // The remainder of a negative number is negative in C++, so the size is added and
                // the remainder taken again: -3 becomes 509. A scratch near the left edge can
                // reach such columns.
                const int wx = (px % kFilmSize + kFilmSize) % kFilmSize;
                const int wy = (int(y) % kFilmSize + kFilmSize) % kFilmSize;
                mask.at(wx, wy) = std::max(mask.at(wx, wy), c);
            }
        }
    }
}

// ---- finale pictures: halftone treatment ----

Image halftone(const Image& source, float spacing)
{
    // The result needs its own image, because pixels read the source at their cell's centre, which
    // may already have been passed.
    Image out(source.width, source.height);
    const float c = std::cos(kPi / 4.0f), s = std::sin(kPi / 4.0f);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Rotated dot grid: find the centre of this pixel's cell.
            const float gx = (c * px + s * py) / spacing, gy = (-s * px + c * py) / spacing;
            // Snapping happens in the rotated grid, and the next line turns the centre back into
            // picture coordinates. With a spacing of 9, a gx of 2.3 snaps to 22.5.
            const float cx = (std::floor(gx) + 0.5f) * spacing, cy = (std::floor(gy) + 0.5f) * spacing;
            const float sx = c * cx - s * cy, sy = s * cx + c * cy;
            // Cells cut by the border can have their centre outside the picture, so the sample
            // position is clamped.
            const int ix = std::clamp(int(sx), 0, source.width - 1), iy = std::clamp(int(sy), 0, source.height - 1);
            const float level = clamp01(luminance(source.at(ix, iy)));
            // The square root makes the dot's area, not its radius, follow the brightness. At
            // level 1 and spacing 9 the radius is 5.58, more than half a cell, so bright dots run
            // into their neighbours.
            const float radius = 0.62f * spacing * std::sqrt(level);
            const float d = length(V2{px - sx, py - sy});
            // Dots also dim in dark areas, from full brightness at a level of about 0.41 and above
            // down towards 0.35.
            out.at(x, y) = grey(softInside(d - radius, 0.8f) * std::min(1.0f, level * 1.6f + 0.35f));
        }
    }
    return out;
}

}   // namespace

Image drawFilmGrain()
{
    const uint32_t seed = 3101;
    Scatter rng(seed);
    Mask mask(kFilmSize, kFilmSize);
    // The specks, clumps, hairs and scratches share one generator, so changing the number of draws
    // in one step changes the marks of the steps after it.
    scatterSpecks(mask, rng);
    scatterDustClumps(mask, rng, seed);
    drawHairs(mask, rng);
    drawScratches(mask, rng, seed);
    Image image(kFilmSize, kFilmSize);
    for (int y = 0; y < kFilmSize; ++y) {
        for (int x = 0; x < kFilmSize; ++x) {
            // A faint, slightly warm emulsion under the marks.
            const float base = 0.035f * hash01(x, y, seed + 7) * hash01(x, y, seed + 8);
            const float m = clamp01(mask.at(x, y));
            // Green and blue are scaled down a little, which tints both the emulsion and the
            // marks: a full mark adds 1, 0.97 and 0.9.
            image.at(x, y) = Rgb{base + m, base * 0.9f + m * 0.97f, base * 0.8f + m * 0.9f};
        }
    }
    return image;
}

Image drawDustFlake()
{
    const int size = 128;
    const uint32_t seed = 4111;
    Image image(size, size);
    shadePixels(image, [&](float u, float v, int, int) {
        const float r = length(V2{u, v});
        const float angle = std::atan2(v, u);
        // Sampling the noise around a circle closes the ragged outline without a seam. The edge
        // has to stay above 0.15, the inner limit of the fade on the next line.
        const float edge = 0.55f + 0.3f * fbm(std::cos(angle) * 1.5f + 3.0f, std::sin(angle) * 1.5f + 3.0f, seed, 3);
        const float body = 1.0f - smoothstep(0.15f, edge, r);
        const float texture = 0.6f + 0.4f * fbm(u * 4.0f + 10.0f, v * 4.0f, seed + 1, 4);
        const float rim = 1.0f - smoothstep(0.8f, 0.97f, r);   // black at the quad's border
        return grey(clamp01(body * texture * rim * 1.05f));
    });
    return image;
}

Image drawBird(int frame)
{
    const int size = 256;
    // Frames run from 0 to 7, so dividing by 7 puts the two extreme poses exactly on the first and
    // last frame.
    const float p = float(frame) / 7.0f;   // 0: wings up, 1: wings down
    // The inner wing swings from 48 degrees up to 32 degrees down. The outer wing hangs 32 degrees
    // lower at both extremes and 24 in between, so frame 0 gives 48 and 16 degrees, and frame 7
    // gives -32 and -64.
    const float arm = (48.0f - 80.0f * p) * kPi / 180.0f;
    const float hand = arm + (-32.0f + 8.0f * std::sin(kPi * p)) * kPi / 180.0f;
    // The body moves against the wings' final pose as a small offset: 0.02 up in frame 0 and 0.03
    // down in frame 7.
    const float bob = 0.025f * (std::cos(kPi * p) - 0.2f);
    Mask mask(size, size);
    // The bird is modelled with y upwards around the origin, while picture rows run downwards,
    // hence the flipped sign.
    auto toPicture = [&](float x, float y) { return V2{0.5f + x, 0.5f - (y + bob)}; };
    // Both wings use the same right-hand geometry; multiplying x by the side mirrors it for the
    // left one.
    for (int side = -1; side <= 1; side += 2) {
        const float sx = float(side);
        const V2 shoulder{0.035f, 0.025f};
        const V2 elbow = shoulder + V2{std::cos(arm), std::sin(arm)} * 0.16f;
        const V2 tip = elbow + V2{std::cos(hand), std::sin(hand)} * 0.2f;
        // This is the arm's direction turned a quarter turn towards the trailing edge: an arm at 0
        // degrees gives (0, -1), straight down.
        const V2 armBack{std::sin(arm), -std::cos(arm)};
        const V2 handBack{std::sin(hand), -std::cos(hand)};
        std::vector<V2> outline;
        auto push = [&](V2 q) { outline.push_back(toPicture(sx * q.x, q.y)); };
        push(shoulder);
        push(shoulder + (elbow - shoulder) * 0.5f + V2{0.0f, 0.012f});
        push(elbow);
        push(elbow + (tip - elbow) * 0.55f + V2{0.0f, 0.006f});
        push(tip);
        // Primary feathers: a serrated trailing edge from the tip back to the wrist.
        for (int k = 1; k <= 6; ++k) {
            const float f = float(k) / 6.0f;
            const float chord = 0.015f + 0.06f * f;
            const float notch = (k % 2 == 0) ? 0.82f : 1.0f;
            // The chord widens from the tip to the wrist, and every second point is pulled in to
            // 82%, which makes the serration. The first point is 0.025 deep and the last 0.0615.
            push(tip + (elbow - tip) * f + handBack * (chord * notch));
        }
        push(elbow + armBack * 0.085f);
        push(shoulder + (elbow - shoulder) * 0.5f + armBack * 0.1f);
        push(V2{0.02f, -0.075f});
        fillPolygon(mask, outline);
    }
    // Body, head and tail.
    Mask body(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const V2 q{(float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size)};
            const V2 centre = toPicture(0.0f, -0.01f);
            float c = softEllipse(q, centre, 0.042f, 0.11f, 0.004f);
            c = std::max(c, softDisc(q, toPicture(0.0f, 0.105f), 0.034f, 0.004f));
            body.at(x, y) = c;
        }
    // The middle of the tail's end is at -0.175 and its corners are at -0.19, which gives a
    // shallow fork.
    fillPolygon(body, {toPicture(-0.022f, -0.09f), toPicture(-0.055f, -0.19f), toPicture(0.0f, -0.175f),
                       toPicture(0.055f, -0.19f), toPicture(0.022f, -0.09f)});
    for (size_t i = 0; i < mask.values.size(); ++i)
        mask.values[i] = std::max(mask.values[i], body.values[i]);
    return maskToImage(mask, grey(1.0f));
}

Image drawFinaleFigure(bool dotted)
{
    const int size = 512;
    const uint32_t seed = 6001;
    // A figure with raised arms, backlit by a radiant glow.
    Mask figure(size, size);
    auto limb = [&](std::vector<V2> pts, std::vector<float> widths) {
        strokePolyline(figure, pts, widths, 1.0f, 0.8f, false);
    };
    limb({{0.5f, 0.56f}, {0.5f, 0.36f}}, {0.055f, 0.045f});                         // torso
    limb({{0.485f, 0.56f}, {0.45f, 0.73f}, {0.425f, 0.9f}}, {0.026f, 0.02f, 0.016f});   // legs
    limb({{0.515f, 0.56f}, {0.55f, 0.73f}, {0.575f, 0.9f}}, {0.026f, 0.02f, 0.016f});
    limb({{0.47f, 0.36f}, {0.39f, 0.26f}, {0.33f, 0.13f}}, {0.019f, 0.015f, 0.012f});   // arms
    limb({{0.53f, 0.36f}, {0.61f, 0.26f}, {0.67f, 0.13f}}, {0.019f, 0.015f, 0.012f});
    limb({{0.5f, 0.34f}, {0.5f, 0.31f}}, {0.013f, 0.013f});                           // neck
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const V2 q{(float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size)};
            figure.at(x, y) = std::max(figure.at(x, y), softEllipse(q, {0.5f, 0.27f}, 0.034f, 0.042f, 0.003f));
        }
    // The figure stays sharp and only the copy is blurred. What the blur spills outside the
    // outline becomes the rim light below.
    Mask halo = figure;
    blurMask(halo, 6, false);
    Image image(size, size);
    shadePixels(image, [&](float u, float v, int x, int y) {
        const V2 c{u, v - 0.25f};
        const float r = length(c);
        const float angle = std::atan2(c.y, c.x);
        const float rays = 0.55f + 0.45f * fbm(angle * 6.0f + 20.0f, 0.5f, seed, 3);
        // The rays fade in between radius 0.05 and 0.6, because near the centre the angle changes
        // too quickly from pixel to pixel to give clean rays.
        const float glow = std::exp(-r * 2.4f) * (0.55f + 0.6f * rays * smoothstep(0.05f, 0.6f, r));
        const float f = figure.at(x, y);
        const float rim = clamp01(halo.at(x, y) - f) * 2.2f;
        const float edgeFade = 1.0f - smoothstep(0.8f, 0.98f, std::max(std::fabs(u), std::fabs(v)));
        // The figure blocks the glow behind it and so shows as a dark silhouette, while the rim
        // adds light just outside its outline.
        const float value = (glow * (1.0f - f) + rim * glow * 1.5f) * edgeFade;
        return grey(clamp01(value * 1.25f));
    });
    return dotted ? halftone(image, 9.0f) : image;
}

Image drawFinaleEye(bool dotted)
{
    const int size = 512;
    const uint32_t seed = 7001;
    Image image(size, size);
    shadePixels(image, [&](float u, float v, int, int) {
        // Lids: two arcs meeting at the corners (u = -0.8, 0.8).
        const float span = 0.8f;
        // t is 1 in the middle and 0 at the corners; u = 0.4 gives 0.75. The clamp matters beyond
        // the corners, where a negative base would make the fractional powers below return NaN.
        const float t = clamp01(1.0f - (u * u) / (span * span));
        const float upper = 0.42f * std::pow(t, 0.8f) + 0.02f;
        const float lower = -0.3f * std::pow(t, 0.9f) + 0.02f;
        // The smaller of the distances to the two lids, measured vertically: positive inside the
        // eye and negative outside it.
        const float openness = std::min(upper - v, v - lower);
        // Beyond the corners both lids lie at 0.02, so openness reaches 0 there and the smoothstep
        // alone would leave a faint line. The test on u removes it.
        const float inEye = smoothstep(-0.004f, 0.012f, openness) * (std::fabs(u) < span ? 1.0f : 0.0f);
        const V2 p{u, v - 0.03f};
        const float r = length(p);
        const float angle = std::atan2(p.y, p.x);
        const float irisR = 0.26f, pupilR = 0.1f;
        const float fibres = fbm(angle * 9.0f, r * 6.0f, seed, 4);
        float eye = mixf(0.78f, 0.9f, smoothstep(0.0f, 0.12f, openness)) * (1.0f - 0.35f * smoothstep(0.3f, 0.8f, std::fabs(u)));
        const float iris = softInside(r - irisR, 0.006f);
        // The fibres gain contrast from the pupil outwards, and the last 0.05 before the rim
        // darkens into a ring.
        const float irisShade = 0.35f + 0.5f * fibres * smoothstep(pupilR, irisR, r) -
                                0.25f * smoothstep(irisR - 0.05f, irisR, r);
        // The layers depend on this order: iris over the white, pupil over the iris, then the
        // highlight on top, and the lid's shadow last so that it dims them all.
        eye = mixf(eye, irisShade, iris);
        eye = mixf(eye, 0.02f, softInside(r - pupilR, 0.005f));
        eye += 0.95f * softDisc(p, {-0.07f, 0.08f}, 0.035f, 0.01f);
        // The upper lid casts a soft shadow on the eyeball.
        eye *= 0.55f + 0.45f * smoothstep(0.0f, 0.1f, upper - v);
        // Skin around: dim folds, fading to black at the border.
        const float crease = softInside(std::fabs(v - (upper + 0.13f * t + 0.04f)) - 0.008f, 0.01f);
        const float brow = softInside(std::fabs(v - (0.72f - 0.12f * u * u)) - 0.045f * t - 0.01f, 0.05f) *
                           (0.5f + 0.5f * fbm(u * 30.0f, v * 3.0f, seed + 2, 3));
        float skin = 0.16f * (0.7f + 0.3f * fbm(u * 3.0f, v * 3.0f, seed + 1, 4)) - 0.08f * crease + 0.25f * brow;
        skin *= 1.0f - smoothstep(0.55f, 1.0f, length(V2{u * 0.8f, v}));
        float value = mixf(skin, eye, inEye);
        // Lashes along the upper lid.
        for (int k = 0; k < 28; ++k) {
            const float lu = -0.72f + 1.44f * (float(k) + 0.5f) / 28.0f;
            const float lt = clamp01(1.0f - lu * lu / (span * span));
            // This repeats the upper lid's curve at the lash's own position, so a change to that
            // curve must be made here too or the lashes come loose.
            const V2 root{lu, 0.42f * std::pow(lt, 0.8f) + 0.02f};
            // Lashes lean away from the middle in proportion to their position, and are longest at
            // the centre, where they rise 0.12.
            const V2 end = root + V2{0.05f * lu, 0.07f + 0.05f * lt};
            const float d = segmentDistance({u, v}, root, end);
            value = mixf(value, 0.0f, softInside(d - 0.004f, 0.004f));
        }
        const float edgeFade = 1.0f - smoothstep(0.85f, 0.98f, std::max(std::fabs(u), std::fabs(v)));
        return grey(clamp01(value * edgeFade));
    });
    return dotted ? halftone(image, 9.0f) : image;
}

std::vector<TextureJob> textureJobs()
{
    std::vector<TextureJob> jobs;
    jobs.push_back({"superfilm3.jpg", [] { return drawFilmGrain(); }});
    jobs.push_back({"blob41b.jpg", [] { return drawDustFlake(); }});
    // The closures run after these loops have ended, so the loop variables are captured by value.
    for (int frame = 0; frame < 8; ++frame)
        jobs.push_back({"bird" + std::to_string(frame) + ".jpg", [frame] { return drawBird(frame); }});
    for (int group = 1; group <= 7; ++group)
        for (int index = 1; index <= 3; ++index)
            jobs.push_back({std::to_string(group) + "-" + std::to_string(index) + ".jpg",
                            [group, index] { return drawPicture(group, index); }});
    // The plain and dotted versions are drawn separately from the same seed, so they match except
    // for the halftone step.
    jobs.push_back({"6a.jpg", [] { return drawFinaleFigure(false); }});
    jobs.push_back({"6dota.jpg", [] { return drawFinaleFigure(true); }});
    jobs.push_back({"7a.jpg", [] { return drawFinaleEye(false); }});
    jobs.push_back({"7dota.jpg", [] { return drawFinaleEye(true); }});
    return jobs;
}

void writeTextures(const std::string& textureDir, int threads)
{
    const std::vector<TextureJob> jobs = textureJobs();
    // Each increment hands out an index once, so no two threads draw or write the same job. The
    // job list itself is only read.
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::string failure;
    auto work = [&]() {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            try {
                writeJpeg(textureDir + "/" + jobs[i].name, jobs[i].draw());
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.empty())
                    failure = e.what();
                // Moving the counter to the end stops further jobs from being handed out. Threads
                // already busy finish their current picture first.
                next = jobs.size();
            }
        }
    };
    std::vector<std::thread> workers;
    // Counting starts at 1 because the calling thread works too. With a thread count of 1 or less
    // it does all the jobs alone.
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so they must end before it returns or
    // throws. After the joins the failure text can be read without the lock.
    for (std::thread& w : workers)
        w.join();
    // The first failure recorded is passed on to the caller from here, since an exception leaving
    // a worker thread would end the program. Files written before it stay on disk.
    if (!failure.empty())
        throw DataError(failure);
}
