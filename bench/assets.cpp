// Times the asset loaders (headless, Mesa llvmpipe on SDL's offscreen driver):
// loadJpegTexture (decode, upload, glFinish) at three sizes, the median in
// milliseconds, and evaluateCameraPath per call in nanoseconds.
//   usage: bench_assets [repeats]   (default 15)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "assets/camera_path.h"
#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "render/render_context.h"

namespace {

// The counter is turned into double before the division, so fractions of a millisecond survive.
// Only differences between two readings are meaningful.
double nowMs() { return 1000.0 * static_cast<double>(performanceCounter()) / static_cast<double>(performanceFrequency()); }

// A photograph-like picture (smooth gradients and fine detail) at quality 90, 4:2:0.
bool writeBenchJpeg(const std::string& path, int side)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error manager has to be in place before jpeg_create_compress, since libjpeg reports
    // problems through info.err from the first call on. The standard manager ends the process on a
    // fatal error, so false comes back only when the file cannot be opened.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(side);
    info.image_height = static_cast<JDIMENSION>(side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and reset the quantisation tables, so this call
    // belongs after the colour space and before the quality.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(side) * 3);
    seedRandom(7);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < side; ++x) {
            // Integer division keeps the ramp just below full scale: with side 256 the last column
            // gives 255 * 255 / 256 = 254.
            row[x * 3 + 0] = static_cast<uint8_t>((x * 255) / side);
            row[x * 3 + 1] = static_cast<uint8_t>((y * 255) / side);
            row[x * 3 + 2] = static_cast<uint8_t>(nextRandom() & 0xFF);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    // Finishing writes out the data still buffered, so it must come before the compressor is
    // destroyed and the file is closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return true;
}

// Takes a copy, so sorting leaves the caller's samples in order. It needs at least one value; with
// an even count it picks the upper middle, e.g. the third smallest of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 in atoi and is then raised to 1, so the medians below
    // have at least one sample.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    setBatchMode(true);
    HeadlessGl gl;
    if (!openHeadlessGl(64, 64, gl)) return 1;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmire-bench-assets";
    std::filesystem::create_directories(folder);
    auto context = std::make_unique<RenderContext>();

    std::printf("loadJpegTexture, median of %d (decode + upload + glFinish):\n", repeats);
    for (int side : {256, 512, 1024}) {
        const std::string file = (folder / ("bench" + std::to_string(side) + ".jpg")).string();
        if (!writeBenchJpeg(file, side)) return 1;
        std::vector<double> times;
        for (int i = 0; i < repeats; ++i) {
            const double start = nowMs();
            context->loadJpegTexture(file.c_str(), 1);
            glFinish();
            times.push_back(nowMs() - start);
            // Deleted after the time is taken, so the release is not part of the figure.
            glDeleteTextures(1, &context->textureIds[1]);
        }
        std::printf("  %4d x %4d: %7.2f ms\n", side, side, median(times));
    }

    // A 180-second path, evaluated across its window as the show does every frame.
    std::vector<uint8_t> bytes(8 + 24 * 19, 0);
    // The 19 keys start after an 8-byte header and take three doubles each, 464 bytes in all; the
    // first double runs from 0 to 180 in steps of 10.
    for (int k = 0; k < 19; ++k) {
        const double key[3] = {k * 10.0, k * 0.5, -k * 0.25};
        std::memcpy(bytes.data() + 8 + 24 * k, key, sizeof key);
    }
    CameraPath path;
    const CameraPathWindow window = parseCameraPath(bytes.data(), bytes.size(), path);
    context->cameraPathStart = window.start;
    context->cameraPathEnd = window.end;
    constexpr int kCalls = 2000000;
    double first = 0.0, second = 0.0, third = 0.0, sum = 0.0;
    const double start = nowMs();
    for (int i = 0; i < kCalls; ++i) {
        // The half step samples the middle of each interval, so neither end of the window is hit:
        // for a window of 0 to 180 the first time is 0.000045.
        const double time = window.start + (window.end - window.start) * (i + 0.5) / kCalls;
        context->evaluateCameraPath(path, time, &first, &second, &third);
        // The printed checksum depends on the result of each call, which keeps the optimiser from
        // dropping the loop.
        sum += second;
    }
    const double elapsed = nowMs() - start;
    // Milliseconds times 1e6 are nanoseconds: 100 ms over 2,000,000 calls prints as 50 ns.
    std::printf("evaluateCameraPath (%d samples): %.1f ns per call (checksum %.3f)\n", path.sampleCount,
                1e6 * elapsed / kCalls, sum / kCalls);

    std::filesystem::remove_all(folder);
    closeHeadlessGl(gl);
    return 0;
}
