#include "render/picture_similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kC1 = 6.5025;    // (0.01 * 255)^2
constexpr double kC2 = 58.5225;   // (0.03 * 255)^2

std::vector<uint8_t> flat(int width, int height, uint8_t value) { return std::vector<uint8_t>(width * height * 3, value); }

// Weight of the centre of an 11 x 11 Gaussian window of sigma 1.5 (per axis, squared).
double centreWeight()
{
    double sum = 0.0;
    for (int i = -5; i <= 5; ++i) sum += std::exp(-i * i / 4.5);
    return 1.0 / (sum * sum);
}

TEST(PictureSimilarity, MatchesTheIndexOnPicturesWhoseValueIsKnown)
{
    // Equal pictures with structure.
    std::vector<uint8_t> noise(64 * 48 * 3);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 7919) % 251);
    EXPECT_DOUBLE_EQ(structuralSimilarity(noise, noise, 64, 48, 3), 1.0);

    // Two flat pictures: only the brightness term is left.
    const double flatValue = (2 * 100.0 * 110.0 + kC1) / (100.0 * 100.0 + 110.0 * 110.0 + kC1);
    EXPECT_NEAR(structuralSimilarity(flat(40, 30, 100), flat(40, 30, 110), 40, 30, 3), flatValue, 1e-12);

    // One window: a single bright pixel at its centre over black, on the green component only.
    std::vector<uint8_t> dark = flat(11, 11, 0);
    std::vector<uint8_t> dot = dark;
    dot[(5 * 11 + 5) * 3 + 1] = 200;
    const double w = centreWeight(), mean = w * 200.0, variance = w * 200.0 * 200.0 - mean * mean;
    const double green = kC1 * kC2 / ((mean * mean + kC1) * (variance + kC2));
    EXPECT_NEAR(structuralSimilarity(dark, dot, 11, 11, 3), (2.0 + green) / 3.0, 1e-12);

    // A picture against its negative is far from alike; a level of noise is not.
    std::vector<uint8_t> negative = noise, nudged = noise;
    for (size_t i = 0; i < noise.size(); ++i) {
        negative[i] = static_cast<uint8_t>(255 - noise[i]);
        nudged[i] = static_cast<uint8_t>(noise[i] + (i % 2 == 0 && noise[i] < 255 ? 1 : 0));
    }
    EXPECT_LT(structuralSimilarity(noise, negative, 64, 48, 3), 0.0);
    EXPECT_GT(structuralSimilarity(noise, nudged, 64, 48, 3), 0.99);
}

}  // namespace
