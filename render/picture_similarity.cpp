/*
 * Scores two interleaved 8-bit pictures by comparing local brightness, contrast and structure.
 * structuralSimilarity checks the sizes, builds one set of weights and averages the score of each
 * component. componentSimilarity pulls one component out of both pictures and has windowMeans blur
 * the values, their squares and their products; variances and covariance follow from those means.
 * Nothing is kept between calls.
 */
#include "render/picture_similarity.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWindow = 11;
constexpr double kSigma = 1.5;
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// Offsets run from the window's centre, so size 11 gives -5 to 5 and an even size gives halves.
// Dividing by the sum makes the weights add up to 1, which the variance formula in
// componentSimilarity relies on.
std::vector<double> gaussianWeights(int size)
{
    std::vector<double> w(static_cast<size_t>(size));
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const double d = i - (size - 1) / 2.0;
        w[static_cast<size_t>(i)] = std::exp(-d * d / (2 * kSigma * kSigma));
        sum += w[static_cast<size_t>(i)];
    }
    for (double& x : w) x /= sum;
    return w;
}

// The window-weighted mean of `plane` at every position where a size x size
// window fits: (width - size + 1) x (height - size + 1) values.
std::vector<double> windowMeans(const std::vector<double>& plane, int width, int height, const std::vector<double>& w)
{
    // The size must not exceed width or height, or the output dimensions drop to zero or below.
    const int size = static_cast<int>(w.size());
    const int outW = width - size + 1, outH = height - size + 1;
    // The 2-D Gaussian is a product of two 1-D ones, so a horizontal and then a vertical pass cost
    // 2 x size steps a position instead of size x size. All input rows are kept here because the
    // vertical pass reads size rows for each output row.
    std::vector<double> rows(static_cast<size_t>(outW) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < outW; ++x) {
            double s = 0.0;
            for (int k = 0; k < size; ++k) s += w[static_cast<size_t>(k)] * plane[static_cast<size_t>(y) * width + x + k];
            rows[static_cast<size_t>(y) * outW + x] = s;
        }
    std::vector<double> out(static_cast<size_t>(outW) * outH);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            double s = 0.0;
            for (int k = 0; k < size; ++k) s += w[static_cast<size_t>(k)] * rows[static_cast<size_t>(y + k) * outW + x];
            out[static_cast<size_t>(y) * outW + x] = s;
        }
    return out;
}

double componentSimilarity(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height,
                           int components, int c, const std::vector<double>& w)
{
    const size_t n = static_cast<size_t>(width) * height;
    std::vector<double> x(n), y(n), xx(n), yy(n), xy(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = a[i * components + c];
        y[i] = b[i * components + c];
        xx[i] = x[i] * x[i];
        yy[i] = y[i] * y[i];
        xy[i] = x[i] * y[i];
    }
    const std::vector<double> mx = windowMeans(x, width, height, w), my = windowMeans(y, width, height, w);
    const std::vector<double> mxx = windowMeans(xx, width, height, w), myy = windowMeans(yy, width, height, w);
    const std::vector<double> mxy = windowMeans(xy, width, height, w);
    double sum = 0.0;
    for (size_t i = 0; i < mx.size(); ++i) {
        // Variance is the mean of squares minus the square of the mean. Flat areas of 100 and 110
        // give zero for all three, leaving 22006.5 / 22106.5, about 0.995. The constants keep the
        // division defined where both pictures are black.
        const double vx = mxx[i] - mx[i] * mx[i], vy = myy[i] - my[i] * my[i], cov = mxy[i] - mx[i] * my[i];
        sum += ((2 * mx[i] * my[i] + kC1) * (2 * cov + kC2)) /
               ((mx[i] * mx[i] + my[i] * my[i] + kC1) * (vx + vy + kC2));
    }
    return mx.empty() ? 1.0 : sum / static_cast<double>(mx.size());
}

}  // namespace

double structuralSimilarity(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height,
                            int components)
{
    // Tested before the casts to size_t, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0 || components <= 0) return 1.0;
    const size_t needed = static_cast<size_t>(width) * height * components;
    if (a.size() < needed || b.size() < needed) return 0.0;
    // A picture smaller than the window is one window of its size (flat weights
    // would do as well; the Gaussian is kept for continuity).
    const int size = std::min({kWindow, width, height});
    // The window is square with the shorter side: an 8 x 20 picture gets size 8 and 1 x 13
    // positions.
    const std::vector<double> w = gaussianWeights(size);
    double sum = 0.0;
    for (int c = 0; c < components; ++c) sum += componentSimilarity(a, b, width, height, components, c, w);
    return sum / components;
}
