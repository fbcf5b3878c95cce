// JPEG textures: decoding through the loaders' own error manager (no GL), the
// colour picture and then the same file as its own alpha picture, as the show
// loads its overlays.
#include "assets/textures.h"
#include "fuzz/fuzz_file.h"

namespace {
// GL_MAX_TEXTURE_SIZE on Mesa, as the show's loaders pass it: the pixel cap,
// not a smaller side limit, is what keeps a lying header cheap here.
constexpr int32_t kMaxSide = 16384;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = writeFuzzFile(data, size);
    DecodedImage colour;
    int headers = 0;
    const JpegStatus status = decodeJpegFile(path, kMaxSide, colour, [&](int32_t width, int32_t height) {
        ++headers;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
            int64_t(width) * height > kMaxTexturePixels)
            __builtin_trap();
    });
    if (status == JpegStatus::CannotOpen) __builtin_trap();
    if (status != JpegStatus::Ok) {
        if (!colour.pixels.empty()) __builtin_trap();
        return 0;
    }
    if (headers != 1 || colour.pixels.size() != size_t(colour.width) * size_t(colour.height) * 3) __builtin_trap();
    DecodedImage rgba;
    if (decodeAlphaImage(path, colour, rgba) == JpegStatus::Ok &&
        rgba.pixels.size() != size_t(colour.width) * size_t(colour.height) * 4)
        __builtin_trap();
    return 0;
}
