/*
 * Turns a float picture into JPEG bytes in memory and writes byte buffers to disk. Encoding and
 * writing are separate steps, so the bytes can also be used without a file. Failures to open,
 * write or close a file are thrown as DataError with the path and the system's reason.
 */
#include "datagen/image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// Values above 1 saturate at 255, and rounding is to nearest: 0.5 becomes 127.5, then 128.
uint8_t toByte(float v)
{
    const float c = std::clamp(v, 0.0f, 1.0f);
    return uint8_t(std::lround(c * 255.0f));
}

}   // namespace

std::vector<uint8_t> encodeJpeg(const Image& image, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the sampling factors, so the loop below has
    // to come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Full-resolution chroma: thin coloured lines and specks stay crisp.
    for (int c = 0; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(image.width) * 3);
    while (info.next_scanline < info.image_height) {
        // The library advances next_scanline itself as it takes each row, which is what ends the
        // loop.
        const int y = int(info.next_scanline);
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            row[size_t(x) * 3 + 0] = toByte(p.r);
            row[size_t(x) * 3 + 1] = toByte(p.g);
            row[size_t(x) * 3 + 2] = toByte(p.b);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Only after finishing are buffer and size final. The library allocated the memory and
    // destroying the compressor does not release it, hence the separate free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw DataError("cannot write " + path + ": " + std::strerror(errno));
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool failed = written != bytes.size() || std::ferror(file);
    // Saved because fclose may overwrite errno. fclose comes first in the condition so the file is
    // closed even after a failed write, and its own failure, such as a full disk on flushing, is
    // reported too.
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || failed)
        throw DataError("cannot write " + path + ": " + std::strerror(failed ? savedErrno : errno));
}

void writeJpeg(const std::string& path, const Image& image, int quality)
{
    // Encoding completes before the file is opened, so an existing file is not truncated until the
    // new bytes are ready.
    writeFileBytes(path, encodeJpeg(image, quality));
}
