/*
 * Paints the icon in layers over unit coordinates with y down, so one design serves every size.
 * Coverage masks for the two panels, the crease and the dust are rasterised first, then each pixel
 * blends them from back to front over a glowing background and takes its alpha from the rounded
 * square. The specks come from a fixed seed, so repeated runs draw the same picture. The writer
 * repeats this for each listed size and stores the result as a PNG in that size's folder.
 */
#include "datagen/icon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "datagen/draw.h"
#include "datagen/image.h"
#include "platform/png_writer.h"

namespace fs = std::filesystem;

namespace {
constexpr float kMargin = 0.03f;         // of the icon's side, outside the square
constexpr float kCornerRadius = 0.17f;
constexpr int kSupersample = 4;
constexpr uint32_t kDustSeed = 61;
constexpr int kDustSpecks = 14;

const Rgb kSkyTop{0.07f, 0.08f, 0.20f};
const Rgb kSkyBottom{0.01f, 0.01f, 0.04f};
const Rgb kGlow{1.00f, 0.62f, 0.22f};
const Rgb kLitPanel{0.97f, 0.93f, 0.84f};
const Rgb kShadedPanel{0.55f, 0.52f, 0.58f};
const Rgb kCrease{1.00f, 0.96f, 0.88f};

// Coverage of the rounded square, one pixel of soft edge.
float squareCoverage(V2 p, float pixel)
{
    // Measures the distance from an inner box that leaves room for the corner radius. The half
    // side is 0.47 and the inner half 0.30, so at (0.97, 0.5) qx is 0.17, the distance 0 and the
    // coverage one half.
    const float half = 0.5f - kMargin;
    const float qx = std::max(std::fabs(p.x - 0.5f) - (half - kCornerRadius), 0.0f);
    const float qy = std::max(std::fabs(p.y - 0.5f) - (half - kCornerRadius), 0.0f);
    return softInside(std::sqrt(qx * qx + qy * qy) - kCornerRadius, pixel * 0.5f);
}

Rgb background(V2 p)
{
    Rgb colour = mixRgb(kSkyTop, kSkyBottom, clamp01(p.y));
    // A round falloff about a point near the middle; at distance 0.35 about 37 percent of the glow
    // is left.
    const float glow = std::exp(-8.0f * dot(p - V2{0.47f, 0.52f}, p - V2{0.47f, 0.52f}));
    return colour + kGlow * (0.75f * glow);
}

// The sheet opens like a book seen from below the left: a lit and a shaded panel.
Mask panel(int size, const std::vector<V2>& corners)
{
    Mask mask(size, size);
    fillPolygon(mask, corners, 1.0f, kSupersample);
    return mask;
}
}

std::vector<uint8_t> drawIcon(int size)
{
    const Mask lit = panel(size, {{0.19f, 0.33f}, {0.51f, 0.20f}, {0.51f, 0.73f}, {0.22f, 0.83f}});
    // Shares the edge from (0.51, 0.20) to (0.51, 0.73) with the lit panel. The crease is stroked
    // along that same edge, so all three must move together.
    const Mask shaded = panel(size, {{0.51f, 0.20f}, {0.81f, 0.36f}, {0.77f, 0.86f}, {0.51f, 0.73f}});
    Mask crease(size, size);
    strokePolyline(crease, {{0.51f, 0.20f}, {0.51f, 0.73f}}, {0.012f, 0.012f}, 1.0f);
    Mask dust(size, size);
    Scatter scatter(kDustSeed);
    for (int i = 0; i < kDustSpecks; ++i) {
        const V2 at{scatter.range(0.12f, 0.88f) * float(size), scatter.range(0.12f, 0.88f) * float(size)};
        // Radii scale with the icon but stay at least 0.6 pixel, so specks do not vanish when
        // small: at 48 pixels even the largest, 0.576, is raised to 0.6.
        stampDisc(dust, at, std::max(0.6f, scatter.range(0.004f, 0.012f) * float(size)), scatter.range(0.4f, 0.9f),
                  false, false);
    }

    const float pixel = 1.0f / float(size);
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const V2 p{(float(x) + 0.5f) * pixel, (float(y) + 0.5f) * pixel};
            Rgb colour = background(p);
            // The order sets the depth: dust is blended before the panels, so they hide the specks
            // behind them, and the crease goes on last.
            colour = mixRgb(colour, kGlow, 0.8f * dust.at(x, y));
            colour = mixRgb(colour, mixRgb(kShadedPanel, kLitPanel, 0.3f * (1.0f - p.y)), shaded.at(x, y));
            colour = mixRgb(colour, mixRgb(kLitPanel, kGlow, 0.25f * p.y), lit.at(x, y));
            colour = mixRgb(colour, kCrease, crease.at(x, y));
            const float alpha = squareCoverage(p, pixel);
            uint8_t* out = &rgba[(size_t(y) * size + x) * 4];
            // Colour is not multiplied by alpha, as PNG stores the two independently.
            out[0] = uint8_t(std::lround(255.0f * clamp01(colour.r)));
            out[1] = uint8_t(std::lround(255.0f * clamp01(colour.g)));
            out[2] = uint8_t(std::lround(255.0f * clamp01(colour.b)));
            out[3] = uint8_t(std::lround(255.0f * alpha));
        }
    }
    return rgba;
}

void writeIcons(const std::string& iconDir)
{
    for (int size : kIconSizes) {
        const fs::path folder = fs::path(iconDir) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code code;
        // The error code overload does not throw; the result is not examined here, and an error is
        // raised only when writing the PNG fails.
        fs::create_directories(folder, code);
        const std::string path = (folder / "tolmire.png").string();
        std::string error;
        // The temporary pixel vector lives until the end of the full expression, so the pointer
        // stays valid during the call. A failure stops the loop and leaves smaller sizes already
        // written.
        if (!writePngRgba(path.c_str(), size, size, drawIcon(size).data(), error)) throw DataError(error);
    }
}
