/*
 * Writes 8-bit RGB or RGBA rows, or the current GL framebuffer, as PNG files, and reads PNG files
 * back as RGB. The writers meet in writePngRows, which streams through libpng into an OutputFile
 * and commits it only after the stream has closed without error. Rows are tightly packed, top row
 * first. Reading uses libpng's simplified interface and needs no jump handling.
 */
#include "platform/png_writer.h"

#include "platform/output_file.h"
#include "render/gl.h"

#include <algorithm>
#include <vector>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {
// libpng's own handlers print to stderr; the caller words the one line.
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and the encoding goes on.
void pngWarning(png_structp, png_const_charp) {}

bool writePngRows(const char* path, int width, int height, const uint8_t* rows, int channels, std::string& error)
{
    OutputFile output;
    if (!beginOutput(output, path, error)) return false;
    FILE* file = fdopen(output.fd, "wb");
    if (!file) {
        error = std::string("cannot write '") + path + "': " + std::strerror(errno);
        // A failed fdopen leaves the descriptor with output, so this closes it as well as removing
        // the file.
        discardOutput(output);
        return false;
    }
    output.fd = -1;   // the stream owns it now
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in the libpng calls below comes back here through pngFailed, as if setjmp had
    // returned 1. Locals changed after this point must not be read in this branch; file, png, info
    // and output keep their values until then.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // Taken before fclose, which may set errno itself.
        const int failure = std::ferror(file) ? errno : 0;
        std::fclose(file);
        discardOutput(output);
        error = std::string("cannot write '") + path + "': " + (failure ? std::strerror(failure) : "PNG encoding failed");
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row offset is computed in size_t, so large images do not overflow int. Row 2 of a
    // 100-pixel RGB image starts at byte 600.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * width * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here. commitOutput
    // then opens the file again by name to sync it.
    if (std::fclose(file) != 0) {
        error = std::string("cannot write '") + path + "': " + std::strerror(errno);
        discardOutput(output);
        return false;
    }
    return commitOutput(output, error);
}
}

bool writePng(const char* path, int width, int height, const uint8_t* rgbRows, std::string& error)
{
    return writePngRows(path, width, height, rgbRows, 3, error);
}

bool writePngRgba(const char* path, int width, int height, const uint8_t* rgbaRows, std::string& error)
{
    return writePngRows(path, width, height, rgbaRows, 4, error);
}

bool readPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between the two read calls: PNG_IMAGE_SIZE depends on it, and libpng converts the pixels
    // to it.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    // The sizes and the buffer are already changed if decoding fails here, so only the return
    // value tells whether they hold an image.
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

bool writeFramebufferPng(const char* path, int width, int height, std::string& error)
{
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> bottomUp(rowBytes * height);
    std::vector<uint8_t> topDown(bottomUp.size());
    // The default alignment of 4 would pad rows: at width 5 a row has 15 bytes but would take 16,
    // running past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < height; ++y)   // GL rows are bottom first
        std::copy_n(&bottomUp[rowBytes * (height - 1 - y)], rowBytes, &topDown[rowBytes * y]);
    return writePng(path, width, height, topDown.data(), error);
}
