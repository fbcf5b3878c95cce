// PNG files through libpng: 8-bit RGB (writePngRgba: RGB + alpha), rows given
// top row first.
//  - writePng: false with a one-line reason in `error` when the file cannot be
//    created or written. The file appears under its name only when whole
//    (written beside it, then renamed: platform/output_file.h); a failed
//    write leaves nothing, and an older file of that name stays as it was.
//  - readPng: any PNG converted to 8-bit RGB; false (and `rgb` unspecified)
//    when the file is missing or not a readable PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

bool writePng(const char* path, int width, int height, const uint8_t* rgbRows, std::string& error);
bool writePngRgba(const char* path, int width, int height, const uint8_t* rgbaRows, std::string& error);
bool readPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);

// The lower-left width x height pixels of the current framebuffer as a PNG
// (for tools; allocates its own buffers).
bool writeFramebufferPng(const char* path, int width, int height, std::string& error);
