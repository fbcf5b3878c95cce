// Images for the data generator: a floating-point RGB raster (0 = black,
// 1 = white; values outside are clamped only when written) and the JPEG writer.
//  - writeJpeg encodes with libjpeg-turbo (baseline, 4:4:4 sampling, the given
//    quality) and writes the file; the same image always gives the same bytes.
//  - any failure to write throws DataError naming the file.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of the generator; what() is a one-line message that names the file.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb grey(float v) { return {v, v, v}; }
inline Rgb mixRgb(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
inline float luminance(Rgb c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;   // rows from the top, width * height

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
    Rgb& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Encodes the image as a JPEG in memory (8-bit RGB, quality 1..100).
std::vector<uint8_t> encodeJpeg(const Image& image, int quality);
// Writes bytes to path; throws DataError("cannot write <path>: <reason>").
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// encodeJpeg + writeFileBytes.
void writeJpeg(const std::string& path, const Image& image, int quality = 92);
