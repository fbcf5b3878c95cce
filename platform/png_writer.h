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

// Frame files written on a thread of their own, one at a time, so that the
// next frame is drawn while the last one is compressed.
//  - startPngQueue: the thread, and a buffer for one width x height RGB frame.
//  - queuePng: waits for the file before to be written, copies `rgbRows` and
//    hands it to the thread; false (with that earlier file's reason) when the
//    earlier one failed, and nothing more is written then.
//  - finishPngQueue: waits for the last file and ends the thread; false with
//    the reason when a file failed. `written` counts the files completed.
// Each file keeps writePng's all-or-nothing rule.
struct PngQueue {
    struct Shared;
    Shared* shared = nullptr;
    long written = 0;

    PngQueue() = default;
    PngQueue(const PngQueue&) = delete;
    PngQueue& operator=(const PngQueue&) = delete;
    ~PngQueue();   // waits for the file in hand
};

void startPngQueue(PngQueue& queue, int width, int height);
bool queuePng(PngQueue& queue, const std::string& path, const uint8_t* rgbRows, std::string& error);
bool finishPngQueue(PngQueue& queue, std::string& error);

// The lower-left width x height pixels of the current framebuffer as a PNG
// (for tools; allocates its own buffers).
bool writeFramebufferPng(const char* path, int width, int height, std::string& error);
