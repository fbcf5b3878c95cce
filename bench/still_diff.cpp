// Compares two pictures of the same size pixel by pixel and prints the
// largest and the mean difference of a colour component (0..255), the number
// of pixels that differ at all and of those that differ by more than 2; with a
// structural similarity (SSIM, see render/picture_similarity.h); with a
// third name it writes the difference picture: each component's difference
// times 32 (so 1/255 shows as 32, 8/255 and more as white), black where equal.
//   bench_still_diff OLD.png NEW.png [DIFF.png]
// Exit code 0 when it could compare (whatever the difference), 1 otherwise.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "render/picture_similarity.h"

namespace {

constexpr int kDiffScale = 32;
constexpr int kSmallDifference = 2;   // out of 255

struct Difference {
    int largest = 0;
    double mean = 0.0;
    long differing = 0;
    long beyondSmall = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::vector<uint8_t>& picture)
{
    Difference d;
    double sum = 0.0;
    picture.assign(a.size(), 0);
    for (size_t i = 0; i < a.size(); i += 3) {
        int pixelLargest = 0;
        for (size_t c = i; c < i + 3; ++c) {
            const int diff = std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c]));
            sum += diff;
            pixelLargest = std::max(pixelLargest, diff);
            picture[c] = static_cast<uint8_t>(std::min(255, diff * kDiffScale));
        }
        d.largest = std::max(d.largest, pixelLargest);
        if (pixelLargest > 0) ++d.differing;
        if (pixelLargest > kSmallDifference) ++d.beyondSmall;
    }
    d.mean = a.empty() ? 0.0 : sum / static_cast<double>(a.size());
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_still_diff OLD.png NEW.png [DIFF.png]\n");
        return 1;
    }
    int widthA = 0, heightA = 0, widthB = 0, heightB = 0;
    std::vector<uint8_t> a, b;
    if (!readPng(argv[1], widthA, heightA, a) || !readPng(argv[2], widthB, heightB, b)) {
        std::fprintf(stderr, "bench_still_diff: cannot read '%s' or '%s'\n", argv[1], argv[2]);
        return 1;
    }
    if (widthA != widthB || heightA != heightB) {
        std::fprintf(stderr, "bench_still_diff: sizes differ (%dx%d, %dx%d)\n", widthA, heightA, widthB, heightB);
        return 1;
    }
    std::vector<uint8_t> picture;
    const Difference d = compare(a, b, picture);
    const double ssim = structuralSimilarity(a, b, widthA, heightA, 3);
    std::printf("max %d mean %.4f differing %ld over2 %ld ssim %.5f\n", d.largest, d.mean, d.differing, d.beyondSmall,
                ssim);
    std::string error;
    if (argc == 4 && !writePng(argv[3], widthA, heightA, picture.data(), error)) {
        std::fprintf(stderr, "bench_still_diff: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
