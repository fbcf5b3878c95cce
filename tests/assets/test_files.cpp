/*
 * Supplies the asset tests with scratch folders, small JPEG pictures, raw file access, camera path
 * bytes and altered Ogg files. Pictures pass through RgbPicture, a packed array of RGB rows that
 * libjpeg writes from and reads into. Camera path and Ogg helpers work on byte vectors in memory,
 * which a test can damage further or store with writeBytes. The Ogg helpers change one header
 * field and then recompute that page's checksum, because a decoder would otherwise drop the page.
 */
#include "tests/assets/test_files.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>
#include <jpeglib.h>

// Must be created while a test is running, since the folder is named after the current test. Use
// one per test: a second would get the same name and delete the first one's files.
ScratchFolder::ScratchFolder()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised tests have slashes in their names, which would otherwise make nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    root = std::string(TOLMIRE_BINARY_DIR) + "/test-scratch/" + name;
    std::error_code ignored;
    // Leftovers of an interrupted run are removed first, with errors ignored; failing to create
    // the folder does throw.
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root);
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void RgbPicture::set(int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    // Rows run from the top with no padding. With width 4, the pixel (1, 2) starts at (2 * 4 + 1)
    // * 3 = 27. Nothing checks the coordinates, so callers must stay inside the picture.
    uint8_t* pixel = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
}

RgbPicture solidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.set(x, y, r, g, b);
    return picture;
}

namespace {

// Shared by all the JPEG writers. The rows must hold width * height * components bytes without
// padding, and components must agree with the colour space.
void writeWithLibjpeg(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
                      const std::vector<uint8_t>& rows, bool progressive = false)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before the compressor is created. The standard one ends
    // the process on a fatal error, which is why no result is checked below.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // jpeg_set_defaults derives its settings from the input colour space, so this comes before it,
    // and every adjustment comes after.
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // Full-resolution colour for each component. The default for RGB input halves the chroma in
    // both directions, which would mix the colours of neighbouring pixels.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline as it takes rows, so it serves as loop counter and row
        // index. The cast only satisfies its non-const parameter; the row is not modified.
        JSAMPROW row = const_cast<uint8_t*>(rows.data()) + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing writes the remaining buffered data, so it has to precede fclose.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

}  // namespace

void writeJpeg(const std::string& path, const RgbPicture& picture)
{
    writeWithLibjpeg(path, picture.width, picture.height, 3, JCS_RGB, picture.rgb);
}

void writeProgressiveJpeg(const std::string& path, const RgbPicture& picture)
{
    writeWithLibjpeg(path, picture.width, picture.height, 3, JCS_RGB, picture.rgb, true);
}

void writeCmykJpeg(const std::string& path, int width, int height)
{
    // Four-component input stays CMYK in the file, giving tests a JPEG that is not stored as
    // YCbCr.
    writeWithLibjpeg(path, width, height, 4, JCS_CMYK, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 90));
}

RgbPicture readJpeg(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default output colour space, so the choice of RGB has to follow it
    // and precede the start of decompression.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is known only once decompression has started. The black picture just
    // provides storage of the right size.
    RgbPicture picture = solidPicture(static_cast<int>(info.output_width), static_cast<int>(info.output_height), 0, 0, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.rgb.data() + static_cast<size_t>(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return picture;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, not an exception.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Lays out the start time and then the values of each key as 8-byte doubles. Without keys the
// result is just 8 bytes. Key lengths are not checked, so a test passes three values for a whole
// 24-byte key.
std::vector<uint8_t> cameraPathBytes(double startTime, const std::vector<std::vector<double>>& keys)
{
    std::vector<uint8_t> bytes;
    const auto put = [&](double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        // Shifting puts the lowest byte first whatever the machine's byte order: 1.0 becomes six
        // zero bytes, then F0 and 3F.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    };
    put(startTime);
    for (const auto& key : keys)
        for (double value : key) put(value);
    return bytes;
}

namespace {

// Page layout: "OggS", version, type, granule position (8 bytes, little-endian),
// serial, sequence, checksum (4), segment count, segment table, body.
constexpr size_t kOggGranuleAt = 6;
constexpr size_t kOggChecksumAt = 22;
constexpr size_t kOggSegmentsAt = 26;

// A page is 27 fixed bytes, a table with one byte per segment, and the body, whose size is the sum
// of that table. Segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
size_t oggPageLength(const std::vector<uint8_t>& bytes, size_t page)
{
    const size_t segments = bytes[page + kOggSegmentsAt];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i) length += bytes[page + 27 + i];
    return length;
}

// Ogg's CRC-32 (polynomial 0x04C11DB7, no reflection) over the page, checksum zeroed.
void resealOggPage(std::vector<uint8_t>& bytes, size_t page)
{
    // The checksum field lies inside the range it covers, so it has to be zero while the sum is
    // taken.
    for (size_t i = 0; i < 4; ++i) bytes[page + kOggChecksumAt + i] = 0;
    uint32_t crc = 0;
    const size_t end = page + oggPageLength(bytes, page);
    for (size_t i = page; i < end; ++i) {
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (size_t i = 0; i < 4; ++i) bytes[page + kOggChecksumAt + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace

// In a Vorbis stream the last page's granule position states the total length in sample frames.
// The bytes are taken by value, so the caller's copy stays as it was.
std::vector<uint8_t> oggStatingLength(std::vector<uint8_t> bytes, int64_t frames)
{
    size_t last = 0;
    // Hops from page to page by their lengths; this needs a page to start at byte 0 and no gaps
    // between pages.
    for (size_t page = 0; page + 27 <= bytes.size(); page += oggPageLength(bytes, page)) last = page;
    // The unsigned cast lets a negative length be written as its plain bit pattern.
    for (size_t i = 0; i < 8; ++i) bytes[last + kOggGranuleAt + i] = static_cast<uint8_t>(uint64_t(frames) >> (8 * i));
    resealOggPage(bytes, last);
    return bytes;
}

std::vector<uint8_t> oggStatingRate(std::vector<uint8_t> bytes, uint32_t rate)
{
    // The first page holds the identification header: 0x01 "vorbis", version (4), channels (1), rate (4).
    const size_t rateAt = 27 + bytes[kOggSegmentsAt] + 12;
    // The offset skips 1 + 6 + 4 + 1 = 12 bytes of the packet, so with one segment the rate starts
    // at 27 + 1 + 12 = 40. It is stored lowest byte first.
    for (size_t i = 0; i < 4; ++i) bytes[rateAt + i] = static_cast<uint8_t>(rate >> (8 * i));
    resealOggPage(bytes, 0);
    return bytes;
}
