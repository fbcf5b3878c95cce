/*
 * Checks the drawn textures without a window or a graphics context. The job list is compared with
 * the names the show loads, sample images are encoded to JPEG and decoded again with libjpeg, and
 * overlay images are examined along their edges. A last test draws one picture on several threads
 * at once and expects identical bytes. The local decoder turns libjpeg's fatal errors into a
 * failed result, so a bad file fails a test instead of ending the program.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <set>
#include <thread>

#include <jpeglib.h>

#include "datagen/textures.h"

namespace {

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, components = 0;
};

// The manager must stay the first member: libjpeg hands back only a pointer to it, and jumpOnError
// casts that pointer to the whole struct to reach the jump buffer.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which exits the process. An error_exit handler must not
// return, hence the jump back into decode.
void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Decodes the whole image with libjpeg, as the show's loader does.
Decoded decode(const std::vector<uint8_t>& bytes)
{
    Decoded result;
    jpeg_decompress_struct info{};
    ErrorJump errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    // setjmp gives 0 on the direct call and 1 when jumpOnError comes back here. The decompressor
    // is then released and a result with ok false returned.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Decoded{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Has to be set after the header is read, which picks a default, and before decompression
    // starts. RGB output makes three bytes per pixel, which the row buffer relies on.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    // num_components is the count stored in the file, not that of the RGB output, so a greyscale
    // JPEG would show as 1 here.
    result = {true, int(info.output_width), int(info.output_height), int(info.num_components)};
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

// A power of two has a single bit set, so clearing the lowest one leaves 0: 256 & 255 is 0, but
// 384 & 383 is 256. Zero and negative sizes are refused first.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}   // namespace

TEST(Textures, JobsNameEveryFileTheShowLoadsOnce)
{
    std::set<std::string> expected = {"superfilm3.jpg", "blob41b.jpg", "6a.jpg", "6dota.jpg", "7a.jpg", "7dota.jpg"};
    for (int i = 0; i < 8; ++i)
        expected.insert("bird" + std::to_string(i) + ".jpg");
    for (int g = 1; g <= 7; ++g)
        for (int i = 1; i <= 3; ++i)
            expected.insert(std::to_string(g) + "-" + std::to_string(i) + ".jpg");
    std::set<std::string> names;
    for (const TextureJob& job : textureJobs())
        EXPECT_TRUE(names.insert(job.name).second) << job.name << " listed twice";
    // Comparing whole sets catches missing names as well as extra ones: 6 single files, 8 birds
    // and 7 groups of 3 make 35.
    EXPECT_EQ(names, expected);
}

// One texture of each kind decodes as a three-component JPEG of a power-of-two size.
TEST(Textures, EachKindDecodesWithLibjpegAtItsSize)
{
    struct Case {
        const char* name;
        Image (*draw)();
        int size;
    };
    const Case cases[] = {
        {"film grain", [] { return drawFilmGrain(); }, 512},
        {"dust flake", [] { return drawDustFlake(); }, 128},
        {"bird", [] { return drawBird(3); }, 256},
        {"picture", [] { return drawPicture(4, 3); }, 256},
        {"finale", [] { return drawFinaleEye(true); }, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = c.draw();
        const Decoded d = decode(encodeJpeg(image, 92));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.size);
        EXPECT_EQ(d.height, c.size);
        EXPECT_EQ(d.components, 3);
        EXPECT_TRUE(isPowerOfTwo(d.width) && isPowerOfTwo(d.height));
    }
}

// The overlays add light: their border must be black, or the quad's edge shows.
TEST(Textures, OverlayTexturesFadeToBlackAtTheirBorder)
{
    const Image images[] = {drawDustFlake(), drawBird(0), drawBird(7), drawFinaleFigure(false), drawFinaleEye(false)};
    for (const Image& image : images) {
        SCOPED_TRACE(&image - images);
        float brightest = 0.0f;
        // One index walks all four edges, which requires images at least as high as they are wide.
        for (int i = 0; i < image.width; ++i) {
            brightest = std::max({brightest, luminance(image.at(i, 0)), luminance(image.at(i, image.height - 1)),
                                  luminance(image.at(0, i)), luminance(image.at(image.width - 1, i))});
        }
        EXPECT_LT(brightest, 2.0f / 255.0f);
    }
}

TEST(Textures, DrawingIsDeterministicAcrossThreads)
{
    const std::vector<uint8_t> first = encodeJpeg(drawPicture(1, 1), 92);
    std::vector<uint8_t> second, third;
    std::thread a([&] { second = encodeJpeg(drawPicture(1, 1), 92); });
    std::thread b([&] { third = encodeJpeg(drawPicture(1, 1), 92); });
    // Both threads must have finished before their results are read.
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}
