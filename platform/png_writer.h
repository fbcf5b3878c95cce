// PNG files through libpng: 8-bit RGB (writePngRgba: RGB + alpha), rows given
// top row first.
//  - writePng: false with a one-line reason in `error` when the file cannot be
//    created or written (a partly written file is removed).
#pragma once
#include <cstdint>
#include <string>

bool writePng(const char* path, int width, int height, const uint8_t* rgbRows, std::string& error);
bool writePngRgba(const char* path, int width, int height, const uint8_t* rgbaRows, std::string& error);

// The lower-left width x height pixels of the current framebuffer as a PNG
// (for tools; allocates its own buffers).
bool writeFramebufferPng(const char* path, int width, int height, std::string& error);
