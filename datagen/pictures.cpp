// The 21 photographs of the sheets: seven themed groups of three.
//  1 prison, 2 monastery, 3 cloister, 4 cave, 5 escape, 6 release, 7 waking.
// Each is drawn in linear light, then developed like a print: a soft bloom
// around the highlights, a filmic curve, a colour grade, a vignette and grain.
#include <algorithm>
#include <cmath>

#include "datagen/draw.h"
#include "datagen/hall.h"
#include "datagen/textures.h"

namespace {

// The edge in pixels of the hall renders, flat images and silhouette masks below. maskAt reads a
// mask at the pixel being shaded, so a mask must keep the same size as its image.
constexpr int kPictureSize = 256;

// The settings of one print, read by develop. Both colours are multipliers, so 1 leaves a channel
// as it is. A scene overrides the fields it needs and keeps these defaults for the rest.
struct Grade {
    Rgb shadows{0.9f, 0.95f, 1.05f};
    Rgb highlights{1.05f, 1.0f, 0.9f};
    // Scales the light inside the exponential curve: at 1.4 a value of 1.0 prints as 1 - exp(-1.4)
    // = 0.75, and 6.0 prints just short of white.
    float exposure = 1.4f;
    float vignette = 0.55f;
    float grain = 0.035f;
    // The share of the blurred highlights that is added back to the picture before the curve.
    float bloom = 0.35f;
};

// The sheets add three tinted pictures on top of each other and of the sheet's
// colour: a picture much brighter than the rest washes its quad out, a much
// darker one vanishes. Levelling moves the mean brightness most of the way to
// kTargetMean with a gamma curve, which keeps black black and white white.
constexpr float kTargetMean = 0.2f;
// The share of the way from the picture's own mean to kTargetMean: a mean of 0.5 aims at 0.5 +
// (0.2 - 0.5) * 0.7 = 0.29.
constexpr float kLevelling = 0.7f;

// Works in place in two passes, because the gamma depends on the mean of the whole picture. The
// gamma sends a value equal to the mean exactly to the target; the mean of the result lands only
// near it, since a power curve does not average linearly.
void levelBrightness(Image& image)
{
    double sum = 0.0;
    for (Rgb& p : image.pixels) {
        // The clamp has to come before the power below: a negative base with a fractional exponent
        // gives NaN, and a value above 1 would not stay in range.
        p = {clamp01(p.r), clamp01(p.g), clamp01(p.b)};
        sum += luminance(p);
    }
    // The limits keep the logarithms usable: a mean of 1 would make log(mean) zero and divide by
    // it, and a mean of 0 would make it infinite.
    const float mean = std::clamp(float(sum / double(image.pixels.size())), 0.02f, 0.98f);
    const float target = mixf(mean, kTargetMean, kLevelling);
    // A mean of 0.5 with target 0.29 gives a gamma of about 1.79, which darkens; a mean of 0.05
    // with target 0.155 gives about 0.62, which brightens.
    const float gamma = std::log(target) / std::log(mean);
    for (Rgb& p : image.pixels)
        p = {std::pow(p.r, gamma), std::pow(p.g, gamma), std::pow(p.b, gamma)};
}

// Develops a linear-light picture into the final print.
Image develop(Image image, const Grade& grade, uint32_t seed)
{
    // A second copy, because the blur must not touch the sharp picture that is combined with it
    // further down.
    Image glow = image;
    for (Rgb& p : glow.pixels) {
        const float l = luminance(p);
        // The weight is 0 up to a luminance of 0.8, one half at 1.4 and full from 2.0. Scenes
        // therefore give lamps, doors and skies values well above 1 to make them glow, and
        // ordinary lit stone stays crisp.
        p = p * (smoothstep(0.8f, 2.0f, l));
    }
    // The blur grows with the width, 256 / 40 + 1 = 7 here, so the bloom covers a similar part of
    // the picture at another size.
    blurImage(glow, image.width / 40 + 1, false);
    Image out(image.width, image.height);
    shadePixels(out, [&](float u, float v, int x, int y) {
        // Bloom and vignette act on the light before the curve, so bright areas still roll off
        // smoothly. Tint and grain come after it and are not compressed.
        Rgb c = image.at(x, y) + glow.at(x, y) * grade.bloom;
        c = c * vignette(u, v, grade.vignette);
        auto curve = [&](float value) { return 1.0f - std::exp(-grade.exposure * std::max(value, 0.0f)); };
        Rgb toned{curve(c.r), curve(c.g), curve(c.b)};
        const float l = luminance(toned);
        // The tint slides from shadows to highlights with the toned luminance. It multiplies, so a
        // black pixel stays black until the grain is added.
        const Rgb tint = mixRgb(grade.shadows, grade.highlights, l);
        toned = toned * tint + grey(grade.grain * grain(x, y, seed));
        return toned;
    });
    // Runs last so that the measured mean includes vignette, tint and grain, and so that values
    // pushed out of 0..1 by them are clamped.
    levelBrightness(out);
    return out;
}

// ---------------------------------------------------------------- interiors

Image prisonCorridor()
{
    // Fields that a scene does not set keep the defaults of Hall. This holds for each of the hall
    // scenes.
    Hall h;
    h.halfWidth = 1.1f;
    h.wallHeight = 1.9f;
    h.vault = Vault::Round;
    h.bay = 2.2f;
    h.windowWall = WindowWall::BarredWindows;
    h.windowBottom = 1.3f;
    h.windowTop = 2.25f;
    h.windowWidth = 0.22f;
    h.cellDoors = true;
    // The sun lies towards negative x, the side of the wall that barredWindow aims its camera at.
    // The vector is normalised here, so its three numbers give a direction and not a strength.
    h.toSun = normalised(V3{-0.75f, 0.62f, -0.25f});
    h.ambient = 0.17f;
    h.sunStrength = 2.4f;
    h.fogDensity = 0.09f;
    h.dust = 0.9f;
    h.stone = {0.95f, 0.92f, 0.86f};
    h.doorHalfWidth = 0.35f;
    h.doorHeight = 1.7f;
    h.doorBrightness = 0.25f;
    // The same number goes to the hall and, through develop, to the grain. Seeds are fixed, so a
    // picture comes out the same on each run, and they lie about a hundred apart, so the seed + n
    // offsets used within one scene do not run into another scene's seeds.
    h.seed = 1101;
    const Camera cam = lookAt({0.35f, 1.2f, 0.5f}, {-0.15f, 1.05f, 12.0f}, 62.0f);
    Grade g;
    g.shadows = {0.85f, 0.92f, 1.05f};
    g.highlights = {1.05f, 1.0f, 0.9f};
    return develop(renderHall(h, cam, kPictureSize), g, 1101);
}

// A close view across the room instead of along it, which is why the camera below is placed from
// the bay length and the wall position.
Image barredWindow()
{
    Hall h;
    h.halfWidth = 1.5f;
    h.wallHeight = 2.6f;
    h.vault = Vault::Flat;
    h.ribs = false;
    h.bay = 3.0f;
    h.windowWall = WindowWall::BarredWindows;
    h.windowBottom = 1.6f;
    h.windowTop = 2.45f;
    h.windowWidth = 0.2f;
    h.windowBars = 3;
    h.toSun = normalised(V3{-0.7f, 0.55f, 0.25f});
    h.ambient = 0.07f;
    h.sunStrength = 2.4f;
    h.fogDensity = 0.05f;
    h.dust = 2.0f;
    h.outside = {2.2f, 2.2f, 2.3f};
    h.seed = 1202;
    // The aim point lies on the wall at x = -halfWidth, between windowBottom 1.6 and windowTop
    // 2.45, at one and a half bays along the hall. The 3.0 repeats h.bay and the 1.5 in x repeats
    // h.halfWidth, so a change to either field has to be made here too or the window drifts out of
    // view.
    const Camera cam = lookAt({0.9f, 1.2f, 1.5f * 3.0f - 1.6f}, {-1.5f, 1.85f, 1.5f * 3.0f + 0.2f}, 60.0f);
    Grade g;
    g.shadows = {0.8f, 0.9f, 1.1f};
    g.exposure = 1.3f;
    return develop(renderHall(h, cam, kPictureSize), g, 1202);
}

// Looks straight down the middle, with eye and aim both at x = 0, so the nave comes out
// symmetrical apart from the light from the side.
Image monasteryNave()
{
    Hall h;
    h.halfWidth = 1.6f;
    h.wallHeight = 3.2f;
    h.vault = Vault::Pointed;
    h.bay = 2.6f;
    h.ribDepth = 0.22f;
    h.windowWall = WindowWall::BarredWindows;
    h.windowBottom = 2.2f;
    h.windowTop = 3.9f;
    h.windowWidth = 0.18f;
    // Zero bars turn the BarredWindows wall into plain tall openings.
    h.windowBars = 0;
    h.toSun = normalised(V3{-0.55f, 0.55f, -0.35f});
    h.ambient = 0.16f;
    h.sunStrength = 1.8f;
    h.fogDensity = 0.055f;
    h.fogColour = {0.09f, 0.08f, 0.07f};
    h.dust = 0.9f;
    h.stone = {1.0f, 0.88f, 0.72f};
    h.doorHalfWidth = 0.55f;
    h.doorHeight = 2.6f;
    h.doorBrightness = 3.5f;
    h.length = 30.0f;
    h.seed = 2101;
    const Camera cam = lookAt({0.0f, 1.4f, 0.3f}, {0.0f, 2.4f, 12.0f}, 66.0f);
    Grade g;
    g.shadows = {0.95f, 0.88f, 0.8f};
    g.highlights = {1.08f, 1.0f, 0.85f};
    return develop(renderHall(h, cam, kPictureSize), g, 2101);
}

// The one hall that uses the Arcade wall. Its ambient light of 0.28 is the highest of the hall
// scenes and its dust of 0.35 the lowest, which suits a walk open to the yard.
Image cloisterArcade()
{
    Hall h;
    h.halfWidth = 1.3f;
    h.wallHeight = 2.5f;
    h.vault = Vault::Round;
    h.bay = 2.0f;
    h.ribDepth = 0.14f;
    h.windowWall = WindowWall::Arcade;
    h.toSun = normalised(V3{-0.7f, 0.5f, 0.35f});
    h.ambient = 0.28f;
    h.sunStrength = 2.2f;
    h.fogDensity = 0.045f;
    h.fogColour = {0.25f, 0.23f, 0.2f};
    h.dust = 0.35f;
    h.stone = {1.0f, 0.9f, 0.75f};
    h.outside = {1.9f, 2.0f, 1.6f};
    h.length = 34.0f;
    h.seed = 3101;
    const Camera cam = lookAt({0.6f, 1.3f, 0.2f}, {-0.35f, 1.25f, 10.0f}, 64.0f);
    Grade g;
    g.shadows = {0.95f, 0.9f, 0.85f};
    g.highlights = {1.08f, 1.02f, 0.85f};
    return develop(renderHall(h, cam, kPictureSize), g, 3101);
}

// The light comes from the far end: toSun points almost along positive z, the way the camera
// looks, so the sun shines towards the viewer.
Image tunnelToLight()
{
    Hall h;
    h.halfWidth = 1.0f;
    h.wallHeight = 0.9f;
    h.vault = Vault::Round;
    h.bay = 1.4f;
    h.ribDepth = 0.08f;
    h.ribThickness = 0.2f;
    h.toSun = normalised(V3{0.0f, 0.15f, 1.0f});
    h.doorHalfWidth = 0.85f;
    h.doorHeight = 1.75f;
    // Far above the 2.0 at which develop passes light to the bloom in full; together with the
    // bloom of 0.8 set below it lets the end of the tunnel flare.
    h.doorBrightness = 6.0f;
    h.doorGlow = 1.6f;
    h.length = 16.0f;
    h.ambient = 0.06f;
    h.sunStrength = 2.0f;
    h.fogDensity = 0.03f;
    h.fogColour = {0.02f, 0.02f, 0.025f};
    h.dust = 0.6f;
    h.stone = {0.85f, 0.88f, 0.9f};
    h.seed = 5101;
    const Camera cam = lookAt({0.15f, 0.8f, 0.3f}, {0.0f, 0.85f, 10.0f}, 58.0f);
    Image hall = renderHall(h, cam, kPictureSize);
    Grade g;
    g.shadows = {0.85f, 0.95f, 1.1f};
    g.highlights = {1.05f, 1.02f, 0.95f};
    g.bloom = 0.8f;
    return develop(hall, g, 5101);
}

// A short, dark room with a single strong source. As in the tunnel the sun stands beyond the end
// wall, here slightly higher and to one side.
Image doorOfLight()
{
    Hall h;
    h.halfWidth = 2.2f;
    h.wallHeight = 3.0f;
    h.vault = Vault::Flat;
    h.ribs = true;
    h.ribDepth = 0.2f;
    h.bay = 3.0f;
    h.length = 9.0f;
    h.doorHalfWidth = 0.5f;
    h.doorHeight = 2.1f;
    h.doorBrightness = 5.0f;
    h.toSun = normalised(V3{0.05f, 0.22f, 1.0f});
    h.ambient = 0.05f;
    h.sunStrength = 2.4f;
    h.fogDensity = 0.04f;
    h.dust = 1.4f;
    h.stone = {0.95f, 0.9f, 0.85f};
    h.seed = 5301;
    // The aim point is in the end wall, z = 9.0 being h.length, and inside the door: x 0.15 is
    // within doorHalfWidth 0.5 and y 0.9 is below doorHeight 2.1. Adjust it when the hall's length
    // changes.
    const Camera cam = lookAt({-0.4f, 1.3f, 0.4f}, {0.15f, 0.9f, 9.0f}, 62.0f);
    Grade g;
    g.shadows = {0.88f, 0.9f, 1.05f};
    g.highlights = {1.1f, 1.0f, 0.85f};
    g.bloom = 0.6f;
    return develop(renderHall(h, cam, kPictureSize), g, 5301);
}

// ---------------------------------------------------------------- 2-D helpers

// A picture-space mask (0..1 picture coordinates, y down) for silhouettes.
Mask silhouette(const std::vector<std::vector<V2>>& polygons)
{
    // Mask points run 0..1 with y down, while the shading code uses u and v of about -1..1 with v
    // up. They match through u = 2x - 1 and v = 1 - 2y, so y = 0.715 is v = -0.43.
    Mask mask(kPictureSize, kPictureSize);
    for (const auto& polygon : polygons)
        fillPolygon(mask, polygon);
    return mask;
}




float maskAt(const Mask& mask, int x, int y) { return mask.at(x, y); }

// Blends by height above horizonV, which must be below 1 because the range is divided by 1 -
// horizonV. The power of 0.6 makes the colour change fastest near the horizon: with horizonV -0.6,
// v = 0.2 is halfway up but already 66% zenith. At or below horizonV the result is the plain
// horizon colour.
Rgb skyGradient(float v, Rgb horizon, Rgb zenith, float horizonV)
{
    return mixRgb(horizon, zenith, std::pow(clamp01((v - horizonV) / (1.0f - horizonV)), 0.6f));
}

// Soft cumulus cover (0 clear .. 1 cloud) at sky coordinates.
float clouds(float u, float v, uint32_t seed, float cover)
{
    const float n = fbm(u, v, seed, 6);
    // More cover lowers the threshold: at 0.55 clouds begin where the noise passes 0.45 and are
    // solid from 0.7. Callers scale v more than u, which flattens the clouds.
    return smoothstep(1.0f - cover, 1.0f - cover + 0.25f, n);
}

// Ridge height of a hill line at u (screen units), with detail.
float ridgeLine(float u, float base, float amplitude, float frequency, uint32_t seed)
{
    // Holding the second noise coordinate fixed turns the noise into a line over u. The factor 2
    // spreads noise of 0..1 over base plus or minus amplitude, so base -0.25 with amplitude 0.12
    // stays between -0.37 and -0.13.
    return base + amplitude * (fbm(u * frequency + 10.0f, 0.5f, seed, 5) - 0.5f) * 2.0f;
}

// Masonry tone on a flat wall at (s, t) with joints (0 joint .. 1 block face), in metres.
float wallBlocks(float s, float t, float course, float length, uint32_t seed, float* jointOut = nullptr)
{
    // The returned tone is constant over a block and does not darken the joints. The distance to
    // the nearest joint goes out through jointOut, in the unit of s and t, and callers shade the
    // mortar with it. Both course and length must be above zero.
    const float row = std::floor(t / course);
    // Even rows get no shift and odd rows half a block, which gives a running bond.
    const float shift = fracf(row * 0.5f) * length;
    const float col = std::floor((s + shift) / length);
    const float fs = fracf((s + shift) / length) * length;
    const float ft = fracf(t / course) * course;
    // With course 0.32 and length 0.62, the point s = 0.7, t = 0.4 is in row 1, shifted by 0.31.
    // It lies 0.39 along its block and 0.08 above its lower joint, so joint is 0.08.
    const float joint = std::min(std::min(fs, length - fs), std::min(ft, course - ft));
    if (jointOut)
        *jointOut = joint;
    // Hashing the block's column and row gives each point of a block the same tone, between 0.55
    // and 0.9.
    return 0.55f + 0.35f * hash01(int(col), int(row), seed);
}

// ---------------------------------------------------------------- 1 prison

Image stoneWallBarShadows()
{
    const uint32_t seed = 1301;
    Image image(kPictureSize, kPictureSize);
    const V3 light = normalised(V3{-0.7f, 0.45f, 0.55f});
    // The wall's relief: blocks rise out of the joints over the first 0.06 and stay level from
    // there, with finer roughness on top. The shading below samples it around each pixel instead
    // of storing it.
    auto height = [&](float s, float t) {
        float joint = 0.0f;
        wallBlocks(s, t, 0.32f, 0.62f, seed, &joint);
        const float bulge = smoothstep(0.0f, 0.06f, joint);
        return 0.05f * bulge + 0.02f * fbm(s * 9.0f, t * 9.0f, seed + 1, 5) + 0.01f * ridged(s * 6.0f, t * 6.0f, seed + 2, 3);
    };
    shadePixels(image, [&](float u, float v, int, int) {
        const float s = u * 1.3f, t = v * 1.3f + 2.0f;
        // Central differences over a small distance give the slope of the relief in s and t. The
        // normal leans against the slope, so with a flat relief it points straight out of the
        // wall.
        const float e = 0.004f;
        const float hx = (height(s + e, t) - height(s - e, t)) / (2.0f * e);
        const float hy = (height(s, t + e) - height(s, t - e)) / (2.0f * e);
        const V3 n = normalised(V3{-hx, -hy, 1.0f});
        const float diffuse = std::max(0.0f, dot(n, light));
        const float tone = wallBlocks(s, t, 0.32f, 0.62f, seed) * (0.75f + 0.4f * fbm(s * 4.0f, t * 4.0f, seed + 3, 4));
        // A slanted patch of sun from a barred window, crossed by the bars' shadows.
        const float pu = u + 0.45f * v;
        // Measuring the box in pu instead of u shears it, so the patch of sun leans as it would
        // from a high window to the side.
        const float patch = softBox({pu, v}, {0.25f, 0.05f}, {0.42f, 0.55f}, 0.05f);
        const float barPhase = fracf((pu + 0.17f) / 0.21f);
        // The bars repeat every 0.21 in pu. The value is twice the distance to the nearest bar
        // centre, so the shadow is full within 0.03 of the centre and gone at 0.06.
        const float bars = smoothstep(0.06f, 0.12f, std::fabs(barPhase - 0.5f) * 2.0f * 0.21f);
        const float crossBar = smoothstep(0.015f, 0.03f, std::fabs(v - 0.12f));
        const float sun = patch * bars * crossBar;
        // The relief and the bar shadows act on the sun alone; the constant 0.12 keeps the shaded
        // wall faintly visible.
        const float light0 = 0.12f + 2.4f * sun * diffuse;
        Rgb c = Rgb{0.9f, 0.86f, 0.8f} * (tone * light0);
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.9f, 1.05f};
    g.highlights = {1.08f, 1.0f, 0.88f};
    return develop(image, g, seed);
}

// ---------------------------------------------------------------- 2 monastery

Image monkInDoorway()
{
    // The robe is in mask coordinates and the rest in u and v. Its hem at y of about 0.716
    // corresponds to floorV = -0.43, so the figure stands on the floor line; moving one means
    // moving the other.
    const uint32_t seed = 2201;
    // Silhouette of a hooded figure, standing in the doorway (picture coordinates).
    // Pointed hood, sloping shoulders, the robe falling wide to the floor.
    std::vector<V2> robe = {{0.503f, 0.3f},  {0.518f, 0.318f}, {0.527f, 0.345f}, {0.53f, 0.372f}, {0.552f, 0.388f},
                            {0.566f, 0.41f}, {0.572f, 0.46f},  {0.578f, 0.54f},  {0.586f, 0.63f}, {0.598f, 0.705f},
                            {0.58f, 0.716f}, {0.5f, 0.712f},   {0.42f, 0.716f},  {0.402f, 0.705f}, {0.414f, 0.63f},
                            {0.422f, 0.54f}, {0.428f, 0.46f},  {0.434f, 0.41f},  {0.448f, 0.388f}, {0.47f, 0.372f},
                            {0.474f, 0.345f}, {0.482f, 0.318f}};
    const Mask figure = silhouette({robe});
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int x, int y) {
        const float floorV = -0.43f;
        const V2 q{u, v};
        // Doorway: arched opening.
        const float doorHalf = 0.2f, doorTop = 0.48f;
        // The opening is a rectangle up to v = 0.28 topped by a half circle of radius 0.2 around
        // that height, which brings the crown to doorTop, 0.48.
        const bool inDoor = std::fabs(u) < doorHalf && v > floorV &&
                            (v < doorTop - doorHalf || length(q - V2{0.0f, doorTop - doorHalf}) < doorHalf);
        Rgb c;
        if (inDoor) {
            // Bright mist outside, brighter higher up.
            c = grey(2.2f + 1.2f * smoothstep(floorV, doorTop, v) + 0.3f * fbm(u * 5.0f, v * 5.0f, seed, 3));
        } else if (v > floorV) {
            // Inner wall, faintly lit around the door.
            float joint = 0.0f;
            const float tone = wallBlocks(u * 2.0f + 5.0f, v * 2.0f + 5.0f, 0.2f, 0.4f, seed + 1, &joint);
            const float around = std::exp(-2.6f * length(V2{u * 0.8f, v - 0.1f}));
            c = Rgb{0.9f, 0.85f, 0.78f} * (tone * mixf(0.5f, 1.0f, smoothstep(0.0f, 0.015f, joint)) * (0.05f + 0.45f * around));
        } else {
            // Floor: a wedge of light from the door, the figure's shadow down its middle.
            const float depth = (floorV + 1.2f) / (v + 1.2f);   // grows towards the horizon line
            // The position across the wedge of light, with 1 at its edge. The wedge is as wide as
            // the door at the sill and widens downwards: at 0.5 below the floor line its half
            // width is 0.2 * 2.3 = 0.46.
            const float spread = std::fabs(u) / (doorHalf * (1.0f + 2.6f * (floorV - v)));
            const float wedge = 1.0f - smoothstep(0.85f, 1.05f, spread);
            // The figure's shadow is the middle of the same wedge, so it spreads with it. The
            // second factor fades it in over the first 0.02 below the sill.
            const float shadow = 1.0f - (1.0f - smoothstep(0.09f, 0.16f, spread)) * smoothstep(0.0f, 0.02f, floorV - v);
            // Dividing by the distance below the floor line gives the slabs perspective, smaller
            // towards the door. The added 0.1 keeps the division finite right at the line.
            const float tone = wallBlocks(u / (floorV - v + 0.1f) + 9.0f, 1.0f / (floorV - v + 0.1f), 0.5f, 0.5f, seed + 2);
            const float fall = std::exp(-2.2f * (floorV - v));
            c = Rgb{0.95f, 0.9f, 0.82f} * (tone * (0.04f + 1.6f * wedge * shadow * fall) * depth);
        }
        const float f = maskAt(figure, x, y);
        // Blended last, so the silhouette covers door, wall and floor alike.
        c = mixRgb(c, grey(0.02f), f);
        return c;
    });
    Grade g;
    g.shadows = {0.95f, 0.9f, 0.85f};
    g.highlights = {1.05f, 1.0f, 0.9f};
    g.bloom = 0.7f;
    return develop(image, g, seed);
}

// Painted back to front: sky, two far ranges, cliff, buildings, windows, mist. Each step covers or
// tints what is already there, so the order decides what hides what.
Image monasteryOnCliff()
{
    const uint32_t seed = 2301;
    std::vector<std::vector<V2>> buildings;
    // y runs down in masks, so top is the smaller number.
    auto box = [&](float x0, float x1, float top, float bottom) {
        buildings.push_back({{x0, top}, {x1, top}, {x1, bottom}, {x0, bottom}});
    };
    // The roofs start 0.005 below the top of their boxes and reach a little past their sides, so
    // no sky shows through a seam and the eaves stick out.
    auto roof = [&](float x0, float x1, float base, float peak) {
        buildings.push_back({{x0, base}, {0.5f * (x0 + x1), peak}, {x1, base}});
    };
    box(0.52f, 0.9f, 0.44f, 0.56f);   // long hall
    roof(0.51f, 0.91f, 0.445f, 0.4f);
    box(0.6f, 0.66f, 0.3f, 0.5f);      // bell tower
    roof(0.595f, 0.665f, 0.305f, 0.22f);
    box(0.78f, 0.83f, 0.36f, 0.5f);
    roof(0.775f, 0.835f, 0.365f, 0.31f);
    box(0.45f, 0.53f, 0.48f, 0.58f);
    const Mask houses = silhouette(buildings);
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int x, int y) {
        Rgb c = skyGradient(v, Rgb{1.9f, 1.2f, 0.7f}, Rgb{0.18f, 0.22f, 0.4f}, -0.4f);
        c = c + Rgb{1.2f, 0.7f, 0.3f} * std::exp(-3.5f * length(V2{(u + 0.5f) * 0.8f, v + 0.25f}));
        // The noise runs about six times faster in v than in u, which draws it out into level
        // streaks.
        const float streaks = smoothstep(0.55f, 0.8f, fbm(u * 1.2f, v * 7.0f, seed, 5)) * smoothstep(-0.3f, 0.3f, v);
        c = mixRgb(c, Rgb{0.5f, 0.35f, 0.35f}, streaks * 0.6f);
        // Far ranges in haze.
        const float far1 = ridgeLine(u, -0.25f, 0.12f, 1.3f, seed + 1);
        if (v < far1)
            c = mixRgb(c, Rgb{0.6f, 0.45f, 0.45f}, 0.8f);
        const float far2 = ridgeLine(u, -0.42f, 0.1f, 2.0f, seed + 2);
        if (v < far2)
            c = mixRgb(c, Rgb{0.35f, 0.28f, 0.32f}, 0.9f);
        // The cliff, rising on the right, with the monastery on its top.
        const float cliffTop = -0.14f + 0.04f * (fbm(u * 8.0f, 0.0f, seed + 3, 3) - 0.5f);
        const float cliffEdge = -0.12f + 0.25f * (v + 1.0f) * 0.3f + 0.06f * fbm(v * 6.0f, 1.0f, seed + 4, 4);
        const bool inCliff = v < cliffTop && u > cliffEdge;
        if (inCliff) {
            const float rock = 0.05f + 0.06f * ridged(u * 6.0f, v * 6.0f, seed + 5, 4);
            c = Rgb{0.9f, 0.7f, 0.6f} * rock;
        }
        const float house = maskAt(houses, x, y);
        c = mixRgb(c, Rgb{0.04f, 0.035f, 0.04f}, house);
        // Warm lit windows.
        if (house > 0.9f) {
            // A grid of cells gets one small pane in the middle of each, and the hash leaves about
            // four in ten lit. The test for house above 0.9 keeps the panes off the soft outline.
            const float wx = fracf(u * 28.0f), wy = fracf(v * 20.0f);
            if (wx > 0.4f && wx < 0.6f && wy > 0.3f && wy < 0.7f && hash01(int(u * 28.0f), int(v * 20.0f), seed) > 0.6f)
                c = Rgb{2.0f, 1.3f, 0.6f};
        }
        // Mist in the valley.
        const float mist = smoothstep(-0.35f, -0.75f, v) * (0.6f + 0.4f * fbm(u * 3.0f, v * 8.0f, seed + 6, 4));
        c = mixRgb(c, Rgb{0.7f, 0.55f, 0.55f}, mist * 0.8f);
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.85f, 1.05f};
    g.highlights = {1.1f, 1.0f, 0.85f};
    return develop(image, g, seed);
}

// ---------------------------------------------------------------- 3 cloister

Image courtyardThroughArch()
{
    const uint32_t seed = 3201;
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int, int) {
        // The courtyard beyond.
        const float horizon = -0.15f;
        Rgb c;
        if (v > 0.25f) {
            c = skyGradient(v, Rgb{1.9f, 1.9f, 1.8f}, Rgb{0.9f, 1.1f, 1.4f}, 0.25f);
        } else if (v > horizon) {
            // The far arcade: sunlit wall with dark arches.
            const float local = fracf((u + 1.0f) * 3.0f) - 0.5f;
            // An elliptical arch top, 0.1 at its highest and down to -0.02 at the sides. The max
            // stops a negative square root where local passes about 0.316, which is still inside
            // the opening's limit of 0.32.
            const float archTop = -0.02f + 0.12f * std::sqrt(std::max(0.0f, 1.0f - 4.0f * local * local / 0.4f));
            const bool opening = std::fabs(local) < 0.32f && v < archTop;
            c = opening ? Rgb{0.15f, 0.13f, 0.11f} : Rgb{1.6f, 1.45f, 1.2f} * (0.85f + 0.15f * fbm(u * 8.0f, v * 8.0f, seed, 3));
            if (v > 0.2f)
                c = Rgb{0.7f, 0.45f, 0.35f};   // roof tiles
        } else {
            // Sunlit garden with a path to a well.
            const float grass = 0.55f + 0.45f * fbm(u * 20.0f, v * 30.0f, seed + 1, 4);
            c = Rgb{0.8f, 1.1f, 0.55f} * grass;
            // The path widens towards the viewer: its half width is about 0.05 at the horizon and
            // about 0.33 at v = -0.85.
            const float path = 1.0f - smoothstep(0.05f, 0.08f, std::fabs(u) - 0.4f * (horizon - v));
            c = mixRgb(c, Rgb{1.5f, 1.4f, 1.2f}, path * 0.9f);
        }
        // A tree in the yard.
        const float canopy = fbm(u * 5.0f, v * 5.0f, seed + 2, 5);
        // The distance in units of the crown's ellipse, where 1 is the outline, pushed in and out
        // by noise so that the edge looks leafy.
        const float crownEdge = length(V2{(u - 0.38f) / 0.26f, (v - 0.16f) / 0.22f}) - 0.35f * (canopy - 0.5f);
        const float crown = softInside(crownEdge - 1.0f, 0.04f);
        const float leafLight = 0.35f + 0.9f * clamp01(0.5f + (v - 0.16f) * 1.5f - (u - 0.38f) * 1.2f) *
                                            (0.6f + 0.6f * fbm(u * 14.0f, v * 14.0f, seed + 5, 3));
        c = mixRgb(c, Rgb{0.35f, 0.55f, 0.2f} * leafLight, crown);
        const float trunk = softBox({u, v}, {0.38f, -0.1f}, {0.02f, 0.12f}, 0.01f);
        c = mixRgb(c, Rgb{0.12f, 0.1f, 0.08f}, trunk);
        // The well.
        const float well = softBox({u, v}, {-0.05f, -0.25f}, {0.1f, 0.05f}, 0.006f);
        c = mixRgb(c, Rgb{1.3f, 1.2f, 1.0f} * (0.7f + 0.3f * v), well);
        // Foreground: the dark arch we look through.
        const float archHalf = 0.62f, spring = 0.2f;
        // The opening has straight sides up to v = 0.2 and a half circle of radius 0.62 above,
        // ending at 0.82. Outside it the arch stone replaces the courtyard completely, so this
        // test has to come after the yard has been painted.
        const bool inOpening = v > -0.85f && std::fabs(u) < archHalf &&
                               (v < spring || length(V2{u, v - spring}) < archHalf);
        if (!inOpening) {
            float joint = 0.0f;
            const float tone = wallBlocks(u + 3.0f, v + 3.0f, 0.12f, 0.24f, seed + 3, &joint);
            const float reveal = std::exp(-3.0f * std::max(0.0f, length(V2{u, v - spring}) - archHalf));
            c = Rgb{0.9f, 0.82f, 0.7f} * (tone * mixf(0.5f, 1.0f, smoothstep(0.0f, 0.01f, joint)) * (0.05f + 0.25f * reveal));
        }
        return c;
    });
    Grade g;
    g.shadows = {0.9f, 0.9f, 0.95f};
    g.highlights = {1.05f, 1.02f, 0.9f};
    return develop(image, g, seed);
}

// Works in polar coordinates around the crown of the vault: the angle picks one of eight equal
// sectors and r is the way out to the walls. Web, ribs, ring and oculus are then layered in that
// order.
Image ribVault()
{
    const uint32_t seed = 3301;
    Image image(kPictureSize, kPictureSize);
    const int ribs = 8;
    shadePixels(image, [&](float u, float v, int, int) {
        const V2 p{u * 1.05f, v * 1.05f + 0.05f};
        const float r = length(p);
        const float angle = std::atan2(p.y, p.x);
        const float sector = angle / (2.0f * kPi) * float(ribs);
        const float within = fracf(sector) - 0.5f;   // -0.5 .. 0.5 between two ribs
        // Each web bulges up: shade by the angle within the sector, lit from one side.
        const float sideLight = 0.5f + 0.5f * std::cos(angle - 2.3f);
        const float web = (0.35f + 0.65f * sideLight) * (0.8f + 0.4f * (0.25f - within * within));
        float joint = 0.0f;
        // The logarithm makes the courses narrow near the crown and wider further out. The added
        // 0.05 keeps it finite at the centre.
        const float tone = wallBlocks(within * r * 3.0f + 5.0f, std::log(r + 0.05f) * 1.3f + 5.0f, 0.09f, 0.2f, seed, &joint);
        Rgb c = Rgb{0.95f, 0.88f, 0.78f} * (web * tone * mixf(0.55f, 1.0f, smoothstep(0.0f, 0.008f, joint)));
        // Ribs: raised bands along the sector edges, narrowing towards the centre.
        const float ribWidth = 0.035f * (0.4f + r);
        // Turns the angle into an arc length, so a rib's width is a real distance at any r. It is
        // zero where within is 0, which is where the band is centred. With within 0.1 and r 0.5 it
        // is about 0.039, just outside the rib's 0.0315.
        const float ribDistance = std::fabs(within) * r * 2.0f * kPi / float(ribs);
        const float ridge = softInside(std::fabs(ribDistance - 0.0f) - ribWidth, 0.006f);
        // The two flanks of a rib are lit as if turned 0.6 radians either way, which makes the
        // flat band look raised.
        const float ribShade = 0.5f + 0.6f * std::cos(angle - 2.3f + (within > 0 ? 0.6f : -0.6f));
        c = mixRgb(c, Rgb{1.0f, 0.95f, 0.85f} * (0.4f + 0.5f * ribShade), ridge);
        // The ring and the oculus at the crown, bright with sky.
        const float ring = softInside(std::fabs(r - 0.16f) - 0.025f, 0.006f);
        c = mixRgb(c, Rgb{1.0f, 0.95f, 0.85f} * 0.8f, ring);
        c = mixRgb(c, grey(3.5f), softInside(r - 0.13f, 0.008f));
        // Light falls off towards the springing.
        const float fall = 0.15f + 0.95f * std::exp(-1.6f * r);
        // The oculus is left out of the falloff because it is the light source itself; it has to
        // keep its 3.5 to feed the bloom.
        if (r >= 0.13f)
            c = c * fall;
        return c;
    });
    Grade g;
    g.shadows = {0.9f, 0.9f, 1.0f};
    g.highlights = {1.08f, 1.0f, 0.85f};
    g.bloom = 0.6f;
    return develop(image, g, seed);
}

// ---------------------------------------------------------------- 4 cave

Image caveMouth()
{
    const uint32_t seed = 4101;
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int, int) {
        // The opening: a distorted ellipse.
        const V2 q{(u - 0.05f) / 0.62f, (v - 0.12f) / 0.46f};
        const float distortion = 0.35f * (fbm(u * 2.5f, v * 2.5f, seed, 5) - 0.5f);
        // Below 0 is open air and above 0 rock. Rock uses the same value as its distance from the
        // mouth, so the light on it follows the ragged edge: it is full at the rim and down to 37%
        // at d = 0.2.
        const float d = length(q) - 1.0f + distortion;
        Rgb c;
        if (d < 0.0f) {
            // Outside: sky, a far valley, hills in the light.
            c = skyGradient(v, Rgb{2.2f, 2.1f, 1.9f}, Rgb{1.1f, 1.35f, 1.7f}, -0.05f);
            const float hills = ridgeLine(u, -0.08f, 0.09f, 2.0f, seed + 1);
            if (v < hills)
                c = Rgb{1.1f, 1.15f, 1.0f} * (0.7f + 0.3f * fbm(u * 10.0f, v * 10.0f, seed + 2, 3));
            const float near = ridgeLine(u, -0.22f, 0.06f, 3.0f, seed + 3);
            if (v < near)
                c = Rgb{0.6f, 0.7f, 0.45f} * (0.7f + 0.4f * fbm(u * 20.0f, v * 20.0f, seed + 4, 3));
        } else {
            // Rock: ridged, lit from the opening, rim-lit along the edge.
            const float rock = 0.4f + 0.6f * ridged(u * 3.0f, v * 3.0f, seed + 5, 5);
            const float toward = std::exp(-5.0f * d);
            // A pool of daylight on the cave floor, strongest at v = -0.45 and fading out sideways
            // by 0.6 from the middle.
            const float floorLight = v < 0.0f ? std::exp(-3.0f * std::fabs(v + 0.45f)) * smoothstep(0.6f, 0.0f, std::fabs(u)) : 0.0f;
            const float light = 0.03f + 0.9f * toward + 0.35f * floorLight;
            c = Rgb{0.75f, 0.7f, 0.65f} * (rock * light);
        }
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.92f, 1.05f};
    g.highlights = {1.05f, 1.02f, 0.92f};
    g.bloom = 0.5f;
    return develop(image, g, seed);
}

// Scatters the dripstones once, up front, then tests them for each pixel in three layers of depth.
// The random draws must stay outside the shading call, or pixels would not agree on where a spike
// is.
Image stalactites()
{
    const uint32_t seed = 4201;
    Image image(kPictureSize, kPictureSize);
    struct Spike {
        float x, width, reach, depth;
        bool fromTop;
    };
    std::vector<Spike> spikes;
    Scatter rng(seed);
    for (int layer = 0; layer < 3; ++layer) {
        const float depth = float(layer) / 2.0f;   // 0 near, 1 far
        for (int i = 0; i < 16; ++i) {
            // Of the 16 spikes in a layer, the six with i divisible by 3 stand on the floor and
            // the other ten hang.
            const bool top = i % 3 != 0;
            // Inside braces the draws run left to right: position, width, reach. Reordering them,
            // or moving them into ordinary function arguments where the order is not fixed, would
            // change the picture for the same seed.
            spikes.push_back({rng.range(-1.1f, 1.1f), rng.range(0.03f, 0.09f) * (1.0f - 0.4f * depth),
                              rng.range(0.25f, 0.9f) * (top ? 1.0f : 0.6f) * (1.0f - 0.3f * depth), depth, top});
        }
    }
    shadePixels(image, [&](float u, float v, int, int) {
        // Bright mist where light falls in at the back.
        Rgb c = grey(0.4f + 1.6f * std::exp(-2.0f * length(V2{u * 0.9f, v - 0.05f})));
        c = c * Rgb{0.95f, 1.0f, 1.05f};
        // From far to near, so that nearer rock covers what lies behind it.
        for (int layer = 2; layer >= 0; --layer) {
            const float depth = float(layer) / 2.0f;
            // Ceiling and floor bands of this layer.
            const float ceiling = 0.8f - 0.15f * depth + 0.08f * fbm(u * 4.0f, depth * 10.0f, seed + 1, 3);
            const float ground = -0.75f + 0.2f * depth + 0.06f * fbm(u * 4.0f, depth * 10.0f + 5.0f, seed + 2, 3);
            float solid = (v > ceiling || v < ground) ? 1.0f : 0.0f;
            float edge = solid > 0.0f ? smoothstep(0.06f, 0.0f, std::min(std::fabs(v - ceiling), std::fabs(v - ground))) : 0.0f;
            for (const Spike& s : spikes) {
                // An exact comparison of floats works here because both sides come from the same
                // expression, float(layer) / 2, which gives 0, 0.5 and 1 without rounding.
                if (s.depth != depth)
                    continue;
                const float along = s.fromTop ? (ceiling - v) : (v - ground);
                // Besides skipping pixels beyond the tip, this keeps 1 - along / s.reach from
                // going negative, which the power below could not take.
                if (along < 0.0f || along > s.reach)
                    continue;
                // Lumpy, slightly bent cones of dripstone.
                const float lumps = 0.75f + 0.5f * valueNoise(along * 18.0f, s.x * 13.0f, seed + 7);
                // The 0.003 keeps the tip from shrinking to nothing, so the division by w for the
                // rim stays defined.
                const float w = s.width * std::pow(1.0f - along / s.reach, 1.4f) * lumps + 0.003f;
                const float centre = s.x + 0.012f * std::sin(along * 9.0f + s.x * 30.0f);
                const float cover = softInside(std::fabs(u - centre) - w, 0.004f);
                // The spike with the strongest cover sets both opacity and rim. In the ceiling and
                // floor bands solid is already 1, so no spike draws over them.
                if (cover > solid) {
                    solid = cover;
                    edge = smoothstep(0.5f, 1.0f, std::fabs(u - centre) / w);   // rim where the light wraps round
                }
            }
            const float rock = 0.6f + 0.4f * ridged(u * 8.0f, v * 8.0f, seed + 3 + uint32_t(layer), 3);
            const float backLight = 0.4f + 1.6f * std::exp(-2.0f * length(V2{u * 0.9f, v - 0.05f}));
            const Rgb near = Rgb{0.06f, 0.06f, 0.065f} * rock + Rgb{0.9f, 0.92f, 0.95f} * (edge * 0.35f * backLight);
            // Distance haze: the far layer is 75% mist colour, the middle one 37.5% and the near
            // one none.
            const Rgb rockColour = mixRgb(near, Rgb{0.55f, 0.58f, 0.6f} * (0.8f + 0.3f * rock), depth * 0.75f);
            c = mixRgb(c, rockColour, solid);
        }
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.95f, 1.05f};
    g.highlights = {1.0f, 1.02f, 0.98f};
    return develop(image, g, seed);
}

// Relief, normals and diffuse light are found as in stoneWallBarShadows, with a highlight added
// for water.
Image wetRock()
{
    const uint32_t seed = 4301;
    Image image(kPictureSize, kPictureSize);
    const V3 light = normalised(V3{-0.5f, 0.6f, 0.6f});
    const V3 view{0.0f, 0.0f, 1.0f};
    auto height = [&](float s, float t) {
        return 0.6f * ridged(s * 2.0f, t * 2.0f, seed, 6) + 0.3f * fbm(s * 5.0f, t * 5.0f, seed + 1, 4);
    };
    shadePixels(image, [&](float u, float v, int, int) {
        const float e = 0.004f;
        const float hx = (height(u + e, v) - height(u - e, v)) / (2.0f * e);
        const float hy = (height(u, v + e) - height(u, v - e)) / (2.0f * e);
        // The slopes are cut to a quarter, since the raw relief is steep enough to make the
        // shading harsh.
        const V3 n = normalised(V3{-hx * 0.25f, -hy * 0.25f, 1.0f});
        const float diffuse = std::max(0.0f, dot(n, light));
        const V3 half = normalised(light + view);
        const float wet = smoothstep(0.45f, 0.6f, fbm(u * 3.0f, v * 1.5f - 2.0f, seed + 2, 4));
        // The highlight peaks where the normal lies halfway between light and viewer; the power of
        // 60 keeps it small and sharp. Wet patches raise its strength from 0.3 to 2.8.
        const float specular = std::pow(std::max(0.0f, dot(n, half)), 60.0f) * (0.3f + 2.5f * wet);
        const float h = height(u, v);
        const float cavity = smoothstep(0.1f, 0.5f, h);
        const Rgb base = mixRgb(Rgb{0.35f, 0.38f, 0.33f}, Rgb{0.6f, 0.55f, 0.48f}, fbm(u * 6.0f, v * 6.0f, seed + 3, 3));
        // Water darkens the rock's own colour by up to 30%, while the highlight is added on top in
        // neutral grey and is not tinted by the rock.
        return base * (0.1f + 1.1f * diffuse * cavity) * (1.0f - 0.3f * wet) + grey(specular);
    });
    Grade g;
    g.shadows = {0.85f, 0.95f, 1.0f};
    g.highlights = {1.05f, 1.02f, 0.95f};
    return develop(image, g, seed);
}

// ---------------------------------------------------------------- 5 escape

Image stairsToLight()
{
    const uint32_t seed = 5201;
    const float rise = 0.18f, run = 0.3f, halfWidth = 0.75f, headroom = 2.3f, topStep = 14.0f;
    const float top = topStep * run;   // the landing and the door
    Image image(kPictureSize, kPictureSize);
    const Camera cam = lookAt({0.1f, 1.5f, -0.6f}, {0.0f, 2.0f, 3.0f}, 60.0f);
    // The stair as a height over z: 0 before the first step, then one rise more per run. z = 0.65
    // gives floor(3.17) = 3 steps, so 0.54. Past top the height stays that of the landing.
    auto floorAt = [&](float z) { return z < 0.0f ? 0.0f : rise * std::floor(std::min(z, top) / run + 1.0f); };
    shadePixels(image, [&](float u, float v, int x, int y) {
        const V3 d = cameraRay(cam, u, v);
        V3 p = cam.eye;
        Rgb c = grey(0.0f);
        float travelled = 0.0f;
        // Walks along the view ray in steps of 0.02 and stops at the first surface met. 400 steps
        // reach 8 units, against 6 in z from the eye to the door at top + 1.2; a ray that meets
        // nothing stays black.
        for (int i = 0; i < 400; ++i) {
            const float step = 0.02f;
            p = p + d * step;
            travelled += step;
            const float f = floorAt(p.z);
            // Tested before floor and walls, so the whole end plane counts as the door.
            if (p.z >= top + 1.2f) {
                // The door: bright light.
                c = grey(6.0f);
                break;
            }
            if (p.y < f) {
                // A ray that comes down on a tread is at most one step of 0.02 below it when
                // noticed. A deeper entry close behind a step's front edge must have come through
                // the riser, which is drawn darker.
                const bool riser = f - p.y > 0.02f && fracf(p.z / run) < 0.12f;
                const float tone = 0.6f + 0.4f * fbm(p.x * 6.0f, p.z * 6.0f, seed, 3);
                const float glow = std::exp(-0.35f * (top + 1.2f - p.z));
                c = Rgb{0.95f, 0.9f, 0.82f} * (tone * (riser ? 0.35f : 1.0f) * (0.02f + 2.6f * glow));
                break;
            }
            if (std::fabs(p.x) > halfWidth || p.y > f + headroom) {
                float joint = 0.0f;
                // On the ceiling p.y hardly changes within a step, so p.x is added there to let
                // the blocks run across it.
                const float tone = wallBlocks(p.z + 3.0f, p.y + (p.y > f + headroom ? p.x : 0.0f) + 3.0f, 0.3f, 0.6f, seed + 1, &joint);
                const float glow = std::exp(-0.4f * (top + 1.2f - p.z));
                c = Rgb{0.9f, 0.85f, 0.8f} * (tone * mixf(0.5f, 1.0f, smoothstep(0.0f, 0.02f, joint)) * (0.02f + 1.2f * glow));
                break;
            }
        }
        (void)x;
        (void)y;
        return c * std::exp(-0.02f * travelled);
    });
    Grade g;
    g.shadows = {0.85f, 0.92f, 1.05f};
    g.highlights = {1.1f, 1.0f, 0.85f};
    g.bloom = 0.7f;
    return develop(image, g, seed);
}

// ---------------------------------------------------------------- 6 release

Image brokenBars()
{
    const uint32_t seed = 6101;
    // Drawn in mask coordinates with y down. Each stroke needs one width per point; the two halves
    // of the broken bar narrow from 0.018 to 0.012 at the break, which leaves a gap from y 0.36 to
    // 0.78.
    Mask bars(kPictureSize, kPictureSize);
    // Four bars; the second is bent aside, the third is broken off.
    strokePolyline(bars, {{0.3f, 0.05f}, {0.3f, 0.95f}}, {0.018f, 0.018f}, 1.0f);
    strokePolyline(bars, {{0.44f, 0.05f}, {0.44f, 0.3f}, {0.39f, 0.48f}, {0.41f, 0.66f}, {0.44f, 0.95f}},
                   {0.018f, 0.018f, 0.018f, 0.018f, 0.018f}, 1.0f);
    strokePolyline(bars, {{0.58f, 0.05f}, {0.58f, 0.3f}, {0.6f, 0.36f}}, {0.018f, 0.018f, 0.012f}, 1.0f);
    strokePolyline(bars, {{0.6f, 0.78f}, {0.58f, 0.83f}, {0.58f, 0.95f}}, {0.012f, 0.018f, 0.018f}, 1.0f);
    strokePolyline(bars, {{0.72f, 0.05f}, {0.72f, 0.95f}}, {0.018f, 0.018f}, 1.0f);
    strokePolyline(bars, {{0.22f, 0.2f}, {0.8f, 0.2f}}, {0.014f, 0.014f}, 1.0f);
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int x, int y) {
        Rgb c = skyGradient(v, Rgb{2.0f, 1.9f, 1.7f}, Rgb{0.8f, 1.1f, 1.6f}, -0.6f);
        const float cl = clouds(u * 1.6f + 3.0f, v * 2.2f, seed, 0.55f);
        c = mixRgb(c, Rgb{2.3f, 2.2f, 2.1f} * (0.8f + 0.2f * v), cl);
        // The window's stone reveal around the opening.
        const float frame = 1.0f - softBox({u, v}, {0.02f, 0.0f}, {0.62f, 0.86f}, 0.01f);
        float joint = 0.0f;
        const float tone = wallBlocks(u + 4.0f, v + 4.0f, 0.15f, 0.3f, seed + 1, &joint);
        const Rgb stone = Rgb{0.9f, 0.85f, 0.78f} * (tone * mixf(0.5f, 1.0f, smoothstep(0.0f, 0.01f, joint)) * 0.22f);
        c = mixRgb(c, stone, frame);
        const float b = maskAt(bars, x, y);
        // Drawn after the stone because the bars run to about 0.9 above and below the middle, past
        // the opening's 0.86, and so appear set into the frame.
        c = mixRgb(c, grey(0.04f), b);
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.92f, 1.05f};
    g.highlights = {1.02f, 1.0f, 0.95f};
    return develop(image, g, seed);
}

// Sky and water are shaded separately on either side of the horizon and share the sun's position,
// so the glitter lies under the sun.
Image seaHorizon()
{
    const uint32_t seed = 6201;
    const float horizon = -0.1f;
    const V2 sun{0.25f, 0.25f};
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int, int) {
        Rgb c;
        if (v > horizon) {
            c = skyGradient(v, Rgb{1.8f, 1.6f, 1.3f}, Rgb{0.5f, 0.7f, 1.2f}, horizon);
            c = c + Rgb{2.0f, 1.8f, 1.4f} * std::exp(-6.0f * length(V2{u, v} - sun));
            const float cl = clouds(u * 1.3f, v * 3.5f + 1.0f, seed, 0.5f);
            const float lit = 0.6f + 0.8f * std::exp(-2.5f * length(V2{u, v} - sun));
            c = mixRgb(c, Rgb{1.6f, 1.5f, 1.4f} * lit, cl * smoothstep(horizon, horizon + 0.3f, v));
        } else {
            const float depth = horizon - v;
            c = mixRgb(Rgb{0.9f, 1.0f, 1.1f}, Rgb{0.15f, 0.22f, 0.3f}, smoothstep(0.0f, 0.6f, depth));
            // Waves: flattened noise on the water plane, glittering under the sun.
            const float distance = 0.25f / (depth + 0.01f);
            const float wx = u * distance * 30.0f, wz = distance * 60.0f;
            const float waves = fbm(wx, wz, seed + 1, 4);
            c = c * (0.75f + 0.5f * waves);
            // The sun's path is narrow at the horizon and broadens towards the viewer, as the
            // falloff rate drops from about 16.7 to 2.4.
            const float path = std::exp(-std::fabs(u - sun.x) * (2.5f / (0.15f + depth)));
            const float sparkle = smoothstep(0.6f, 0.72f, valueNoise(wx * 2.5f, wz * 1.2f, seed + 2) * waves * 1.6f);
            c = c + grey(2.5f * path * (0.15f + sparkle));
        }
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.92f, 1.05f};
    g.highlights = {1.08f, 1.0f, 0.88f};
    return develop(image, g, seed);
}

// Stamps scaled bird frames into one mask and then lays the mask over a painted sky, so that the
// birds are not drawn again for each pixel.
Image birdsInSky()
{
    const uint32_t seed = 6301;
    Image frames[8];
    for (int f = 0; f < 8; ++f)
        frames[f] = drawBird(f);
    Mask flock(kPictureSize, kPictureSize);
    Scatter rng(seed);
    for (int i = 0; i < 14; ++i) {
        const V2 centre{rng.range(0.1f, 0.9f), rng.range(0.15f, 0.7f) + 0.1f * float(i % 3)};
        const float size = rng.range(0.05f, 0.16f) * kPictureSize;
        // The factor 7.99 keeps the index within 0..7 even if next() should return 1.
        const Image& bird = frames[int(rng.next() * 7.99f)];
        for (int y = int(centre.y * kPictureSize - size); y <= int(centre.y * kPictureSize + size); ++y)
            for (int x = int(centre.x * kPictureSize - size); x <= int(centre.x * kPictureSize + size); ++x) {
                if (x < 0 || y < 0 || x >= kPictureSize || y >= kPictureSize)
                    continue;
                // Maps the square around the centre to 0..1 in the frame. Values of 1 or more are
                // skipped below, so the index into the frame stays under its width and height.
                const float bx = (float(x) - centre.x * kPictureSize) / size * 0.5f + 0.5f;
                const float by = (float(y) - centre.y * kPictureSize) / size * 0.5f + 0.5f;
                if (bx < 0.0f || by < 0.0f || bx >= 1.0f || by >= 1.0f)
                    continue;
                const float value = bird.at(int(bx * float(bird.width)), int(by * float(bird.height))).g;
                // Taking the maximum keeps overlapping birds as dark as a single one, and the
                // order of stamping does not matter.
                flock.at(x, y) = std::max(flock.at(x, y), value);
            }
    }
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int x, int y) {
        Rgb c = skyGradient(v, Rgb{1.9f, 1.75f, 1.5f}, Rgb{0.6f, 0.8f, 1.3f}, -1.0f);
        const float cl = clouds(u * 1.1f, v * 2.0f + 4.0f, seed + 1, 0.45f);
        c = mixRgb(c, Rgb{2.0f, 1.9f, 1.8f}, cl * 0.8f);
        c = mixRgb(c, grey(0.05f), maskAt(flock, x, y));
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.92f, 1.05f};
    g.highlights = {1.05f, 1.0f, 0.92f};
    return develop(image, g, seed);
}

// ---------------------------------------------------------------- 7 waking

Image sunrise()
{
    const uint32_t seed = 7101;
    const V2 sun{-0.15f, -0.18f};
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int, int) {
        Rgb c = skyGradient(v, Rgb{2.2f, 1.3f, 0.6f}, Rgb{0.25f, 0.35f, 0.7f}, -0.3f);
        const float r = length(V2{u, v} - sun);
        c = c + Rgb{3.0f, 2.2f, 1.2f} * std::exp(-4.0f * r) + grey(4.0f) * softInside(r - 0.07f, 0.01f);
        // Thin cloud bands lit from below.
        const float band = smoothstep(0.55f, 0.75f, fbm(u * 1.5f, v * 9.0f, seed, 5)) * smoothstep(-0.1f, 0.2f, v);
        c = mixRgb(c, Rgb{2.0f, 1.2f, 0.8f} * (0.5f + std::exp(-1.5f * r)), band * 0.7f);
        // Hill ranges, nearer ones darker.
        const float ranges[4] = {-0.2f, -0.32f, -0.48f, -0.68f};
        const Rgb hazes[4] = {{1.3f, 0.8f, 0.6f}, {0.8f, 0.5f, 0.45f}, {0.4f, 0.28f, 0.3f}, {0.12f, 0.09f, 0.1f}};
        // From the farthest range to the nearest; each one replaces the colour of those behind it,
        // and its relief grows taller and busier.
        for (int i = 0; i < 4; ++i) {
            const float ridge = ridgeLine(u, ranges[i], 0.08f + 0.03f * float(i), 1.5f + float(i), seed + 1 + uint32_t(i));
            if (v < ridge) {
                c = hazes[i] * (0.9f + 0.2f * fbm(u * 10.0f, v * 10.0f, seed + 10, 2));
                // Mist in the valleys behind the nearer range.
                c = mixRgb(c, Rgb{1.6f, 1.1f, 0.8f}, smoothstep(0.0f, -0.08f, v - ridge) * 0.0f);
            }
            // A band of haze centred 0.1 below the range's base height, so at v = -0.3 for the
            // first. It is added below the ridge alone, and the next range hides it wherever it
            // rises in front.
            const float mist = std::exp(-18.0f * std::fabs(v - ranges[i] + 0.1f)) * 0.5f;
            if (v < ridge)
                c = c + Rgb{1.2f, 0.8f, 0.6f} * mist;
        }
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.85f, 1.05f};
    g.highlights = {1.1f, 1.0f, 0.8f};
    return develop(image, g, seed);
}

// Layers the view outside, the window cross, the curtains and the sill in this order, so the
// curtains overlap the pane and the sill crosses in front of both.
Image morningWindow()
{
    const uint32_t seed = 7201;
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int, int) {
        const V2 p{u, v};
        const float pane = softBox(p, {0.0f, 0.1f}, {0.42f, 0.58f}, 0.01f);
        Rgb outside = grey(2.6f + 1.0f * v);
        // Soft shapes of trees outside, out of focus.
        outside = outside * (0.75f + 0.25f * smoothstep(0.3f, 0.7f, fbm(u * 3.0f, v * 3.0f, seed, 4)));
        // Window bars: a cross.
        const float cross = std::max(softInside(std::fabs(u) - 0.025f, 0.006f), softInside(std::fabs(v - 0.18f) - 0.025f, 0.006f));
        Rgb c = mixRgb(grey(0.08f + 0.25f * std::exp(-1.5f * length(p))), outside, pane);
        // Multiplying by pane ends the cross at the edge of the glass; otherwise it would run on
        // over the wall.
        c = mixRgb(c, grey(0.1f), cross * pane);
        // Curtains on both sides: folds, glowing where the light comes through.
        const float curtainEdge = 0.5f - 0.1f * (1.0f - v) * 0.3f;
        const float side = std::fabs(u);
        if (side > curtainEdge - 0.05f * std::sin(v * 3.0f)) {
            const float folds = 0.5f + 0.5f * std::sin((side - curtainEdge) * 55.0f + 2.0f * fbm(v * 2.0f, side, seed + 1, 3));
            // Light through the cloth is strongest at the inner edge and falls off outwards; the
            // 0.25 keeps the outer folds visible.
            const float translucent = 0.25f + 0.9f * std::exp(-6.0f * (side - curtainEdge));
            c = Rgb{1.0f, 0.92f, 0.85f} * ((0.3f + 0.7f * folds) * translucent);
        }
        // Sill catching the light.
        if (v < -0.5f && v > -0.56f && side < 0.55f)
            c = grey(1.4f);
        return c;
    });
    Grade g;
    g.shadows = {0.9f, 0.9f, 1.05f};
    g.highlights = {1.1f, 1.0f, 0.85f};
    g.bloom = 0.8f;
    return develop(image, g, seed);
}

// Rays, clouds and lit ground are all derived from the position of the sun, so moving it moves
// them together.
Image sunRays()
{
    const uint32_t seed = 7301;
    const V2 sun{0.1f, 0.72f};
    const float cloudBase = 0.25f;
    Image image(kPictureSize, kPictureSize);
    shadePixels(image, [&](float u, float v, int, int) {
        const V2 p{u, v};
        const V2 fromSun = p - sun;
        const float distance = length(fromSun);
        Rgb c = skyGradient(v, Rgb{1.3f, 1.2f, 1.05f}, Rgb{0.45f, 0.55f, 0.8f}, -0.6f);
        // Rays: bright fans from the gaps in the cloud deck, spreading down from the sun.
        const float angle = std::atan2(fromSun.y, fromSun.x);
        // The noise depends on the angle alone, so a gap keeps its brightness along a whole line
        // from the sun and shows as a ray.
        const float gaps = smoothstep(0.45f, 0.75f, fbm(angle * 7.0f + 40.0f, 0.5f, seed + 5, 4));
        // Starts the rays under the deck: nothing above v = 0.3, full from 0.0 down.
        const float below = smoothstep(cloudBase + 0.05f, cloudBase - 0.25f, v);
        c = c + Rgb{1.7f, 1.55f, 1.2f} * (gaps * below * 1.2f * std::exp(-0.9f * distance));
        // The cloud deck: dark undersides, bright rims near the sun.
        const float deck = fbm(u * 2.2f + 3.0f, v * 4.0f, seed, 6) + 0.6f * smoothstep(cloudBase - 0.1f, 0.9f, v) - 0.3f;
        const float cover = smoothstep(0.35f, 0.55f, deck) * smoothstep(cloudBase - 0.15f, cloudBase + 0.05f, v);
        // The rim needs both nearness to the sun and thin cloud, so thick parts keep their dark
        // underside.
        const float rim = std::exp(-2.2f * distance) * (1.0f - smoothstep(0.35f, 0.75f, deck));
        const Rgb cloud = Rgb{0.35f, 0.36f, 0.4f} * (0.7f + 0.6f * fbm(u * 6.0f, v * 6.0f, seed + 1, 3)) +
                          Rgb{2.5f, 2.2f, 1.7f} * rim;
        c = mixRgb(c, cloud, cover);
        // The sun's glare goes on after the clouds, and full cover still lets 20% of it through.
        c = c + Rgb{3.0f, 2.6f, 2.0f} * (std::exp(-14.0f * distance) * (1.0f - cover * 0.8f));
        // Land at the bottom, where the rays touch it.
        const float land = ridgeLine(u, -0.62f, 0.07f, 1.8f, seed + 2);
        if (v < land) {
            // The same noise call as for gaps, with the same scale, offset and seed, so the lit
            // patches lie where the rays land. Change both together.
            const float touched = smoothstep(0.45f, 0.75f, fbm(std::atan2(fromSun.y, fromSun.x) * 7.0f + 40.0f, 0.5f, seed + 5, 4));
            c = Rgb{0.08f, 0.09f, 0.07f} * (0.7f + 0.6f * fbm(u * 12.0f, v * 12.0f, seed + 3, 3)) +
                Rgb{0.35f, 0.32f, 0.22f} * (touched * std::exp(-4.0f * (land - v)));
        }
        return c;
    });
    Grade g;
    g.shadows = {0.85f, 0.9f, 1.05f};
    g.highlights = {1.08f, 1.0f, 0.85f};
    return develop(image, g, seed);
}

}   // namespace

// Draws the picture afresh on each call and keeps nothing.
Image drawPicture(int group, int index)
{
    // The two numbers form one key, so group 5 and index 2 become 52. The index must be a single
    // digit for this to hold: group 1 with index 11 would give 21, which belongs to another group.
    // An unknown key throws.
    switch (group * 10 + index) {
    case 11: return prisonCorridor();
    case 12: return barredWindow();
    case 13: return stoneWallBarShadows();
    case 21: return monasteryNave();
    case 22: return monkInDoorway();
    case 23: return monasteryOnCliff();
    case 31: return cloisterArcade();
    case 32: return courtyardThroughArch();
    case 33: return ribVault();
    case 41: return caveMouth();
    case 42: return stalactites();
    case 43: return wetRock();
    case 51: return tunnelToLight();
    case 52: return stairsToLight();
    case 53: return doorOfLight();
    case 61: return brokenBars();
    case 62: return seaHorizon();
    case 63: return birdsInSky();
    case 71: return sunrise();
    case 72: return morningWindow();
    case 73: return sunRays();
    default: throw DataError("no picture " + std::to_string(group) + "-" + std::to_string(index));
    }
}
