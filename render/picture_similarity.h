// How alike two pictures of the same size look: the structural similarity
// index (SSIM) of Wang, Bovik, Sheikh and Simoncelli (2004), as image tools
// compute it: an 11 x 11 Gaussian window of sigma 1.5, constants
// (0.01 * 255)^2 and (0.03 * 255)^2, over every position where the window
// lies wholly inside the picture, on each colour component, averaged.
// 1 means equal; a viewer rarely tells pictures above 0.98 apart.
#pragma once
#include <cstdint>
#include <vector>

// Pictures are rows of interleaved components (`components` bytes a pixel).
// Pictures smaller than the window are compared as one window of their size.
double structuralSimilarity(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height,
                            int components);
