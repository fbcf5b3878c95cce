/*
 * Writes small JPEG files to a scratch folder, loads them and checks what arrives: texels read
 * back from GL against libjpeg's own decode, or the status and pixels of the decoder called
 * without GL. Loads that must fail run in child processes, judged by exit code and stderr, and the
 * test of claimed sizes measures its memory in a fork. The GL tests share one context, a progress
 * counter and the global demoState.assets, so the latter two are cleared before each test. The
 * last test covers the halving of pictures that are drawn small.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures.h"
#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "render/render_context.h"
#include "shell/demo_state.h"
#include "test_files.h"
#include "tests/child_process.h"

namespace {

// countProgress is a free function, so what it sees is kept in these globals. SetUp clears the
// count alone; the value stays until the next call.
int progressCalls = 0;
double progressValue = 0.0;
void countProgress(double value)
{
    ++progressCalls;
    progressValue = value;
}

// Wider than the stored bytes, so components can be added and compared as plain numbers and print
// as numbers in failure messages.
struct Texel {
    int r, g, b, a;
};

// The level-0 image of a texture name, rows as stored (bottom first).
struct TextureImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    // The caller keeps x and y inside the image; nothing is checked here. In a 33 pixel wide RGB
    // image, (2, 1) starts at byte (1 * 33 + 2) * 3 = 105. Images without an alpha channel report
    // 255, fully opaque.
    Texel at(int x, int y) const
    {
        const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
        return Texel{p[0], p[1], p[2], channels == 4 ? p[3] : 255};
    }
};

// Takes the size from GL rather than from the caller, so a wrongly sized upload shows up in width
// and height. The texture stays bound afterwards.
TextureImage readTexture(GLuint name, int channels)
{
    TextureImage image;
    image.channels = channels;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * channels);
    // The buffer has no row padding. With the default alignment of 4, a 33 pixel RGB row would
    // take 100 bytes instead of 99 and glGetTexImage would write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return image;
}

// Asks about whichever texture is bound, so callers either bind one first or rely on the loader
// leaving its own bound.
GLint textureParameter(GLenum parameter)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

// A picture with a red top-left 8 x 8 block, a green bottom-right one and a blue gradient elsewhere.
RgbPicture markedPicture(int width, int height)
{
    RgbPicture picture = solidPicture(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red is tested first and wins where the corners overlap: in a 1 x 9 picture rows 0 to
            // 7 are red and only row 8 is green. The gradient tells columns apart, for example x =
            // 16 of 33 gives 16 * 255 / 33 = 123.
            if (x < 8 && y < 8) picture.set(x, y, 255, 0, 0);
            else if (x >= width - 8 && y >= height - 8) picture.set(x, y, 0, 255, 0);
            else picture.set(x, y, 0, 0, static_cast<uint8_t>((x * 255) / width));
        }
    return picture;
}

// The text as a regular expression (a path's special characters escaped).
std::string literally(const std::string& text)
{
    // Puts a backslash before each special character, so "a.jpg" becomes "a\.jpg" and its dot no
    // longer matches just any character.
    std::string escaped;
    for (char c : text) {
        if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The whole of stderr: the message line and nothing else (libjpeg prints nothing).
std::string exactly(const std::string& text) { return "^" + literally(text) + "\n$"; }

// The GL context is opened once for the suite, while each test gets a fresh RenderContext and
// folder. GL state such as bindings and pixel alignment therefore carries over from one test to
// the next.
class TextureLoading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(openHeadlessGl(64, 64, gl)); }
    static void TearDownTestSuite() { closeHeadlessGl(gl); }
    void SetUp() override
    {
        context = std::make_unique<RenderContext>();
        context->swapBuffers = countProgress;
        progressCalls = 0;
        // The records live in a global; leftovers from an earlier test would shift the positions
        // that the tests look at.
        demoState.assets.clear();
    }

    static HeadlessGl gl;
    std::unique_ptr<RenderContext> context;
    ScratchFolder folder;
};
HeadlessGl TextureLoading::gl;

// A failing load ends the process with exit code 0 after its message box (stderr in batch mode).
class TextureLoadFailure : public ::testing::Test {
protected:
    // In this style the child starts the test program anew and runs the test from its beginning up
    // to the statement in question, so it writes its input files again under the same paths.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ScratchFolder folder;
};

}  // namespace

// RGB rows of these widths take 768, 99 and 3 bytes. Only the first is a multiple of 4, so an
// upload with the wrong row alignment would show in the other two.
TEST_F(TextureLoading, KeepsSizeAndOrientationForAnyWidth)
{
    struct Case {
        int width, height;
    };
    for (const Case& size : {Case{256, 128}, Case{33, 17}, Case{1, 9}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const std::string file = folder.path("marked.jpg");
        writeJpeg(file, markedPicture(size.width, size.height));
        const RgbPicture decoded = readJpeg(file);
        // SetUp runs once for all three sizes, so the shared records are cleared by hand for each.
        demoState.assets.clear();
        progressCalls = 0;

        context->loadJpegTexture(file.c_str(), 12);

        const GLuint name = context->textureIds[12];
        ASSERT_NE(name, 0u);
        // The new texture has to be left bound, and the filter checks below read from that
        // binding.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), name);
        // 4 is GL's default; a loader that left another value behind would disturb later uploads
        // that count on it.
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4);
        EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(progressCalls, 1);
        EXPECT_EQ(progressValue, 0.1);
        ASSERT_EQ(demoState.assets.size(), 1u);
        EXPECT_EQ(demoState.assets[0].name, file);
        EXPECT_EQ(demoState.assets[0].index, 12);
        EXPECT_EQ(demoState.assets[0].width, size.width);
        EXPECT_EQ(demoState.assets[0].height, size.height);

        const TextureImage texture = readTexture(name, 3);
        ASSERT_EQ(texture.width, size.width);
        ASSERT_EQ(texture.height, size.height);
        // GL stores the bottom row first, so the top row of the picture is the last one in the
        // texture. The loose limits leave room for JPEG loss.
        const Texel topLeft = texture.at(0, size.height - 1);
        EXPECT_GT(topLeft.r, 200);
        EXPECT_LT(topLeft.g + topLeft.b, 60);
        // Counted rather than asserted per texel, so a flipped picture gives one failure instead
        // of thousands. The comparison can be exact because the reference was decoded from the
        // same file and carries the same loss. Picture row 0 of 17 is texture row 16.
        int mismatches = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const Texel texel = texture.at(x, size.height - 1 - y);
                const uint8_t* pixel = decoded.rgb.data() + (static_cast<size_t>(y) * size.width + x) * 3;
                if (texel.r != pixel[0] || texel.g != pixel[1] || texel.b != pixel[2]) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
        glDeleteTextures(1, &context->textureIds[12]);
    }
}

TEST_F(TextureLoading, SameFileTwiceGivesTwoNamesAndTwoRecords)
{
    const std::string file = folder.path("twice.jpg");
    writeJpeg(file, solidPicture(16, 8, 10, 20, 30));
    // The base moves the slot but not the record: indices 1 and 2 land in slots 1 + 5 = 6 and 2 +
    // 5 = 7, slot 1 stays empty, and the asset list still says 1 and 2.
    context->textureBase = 5;
    context->loadJpegTexture(file.c_str(), 1);
    context->loadJpegTexture(file.c_str(), 2);
    EXPECT_NE(context->textureIds[6], 0u);
    EXPECT_NE(context->textureIds[7], 0u);
    EXPECT_NE(context->textureIds[6], context->textureIds[7]);
    EXPECT_EQ(context->textureIds[1], 0u);
    ASSERT_EQ(demoState.assets.size(), 2u);
    EXPECT_EQ(demoState.assets[0].index, 1);
    EXPECT_EQ(demoState.assets[1].index, 2);
    EXPECT_EQ(demoState.assets[1].name, file);
    EXPECT_EQ(progressCalls, 2);
}

TEST_F(TextureLoading, AlphaComesFromTheGreenOfTheAlphaImage)
{
    // white, black and red 16 x 16 blocks; the same file as colour and alpha
    RgbPicture blocks = solidPicture(48, 16, 255, 255, 255);
    // Columns 0 to 15 stay white, 16 to 31 turn black and 32 to 47 red. Red is the telling block:
    // alpha taken from the red component would be about 255 and from brightness about 76, while
    // green gives about 0.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 48; ++x) blocks.set(x, y, x < 32 ? 0 : 255, 0, 0);
    const std::string file = folder.path("blocks.jpg");
    writeJpeg(file, blocks);
    context->loadJpegTextureWithAlpha(file.c_str(), file.c_str(), 300);
    // Two pictures are decoded, yet the load counts as one step and leaves one record, under the
    // colour file's name.
    EXPECT_EQ(progressCalls, 1);
    ASSERT_EQ(demoState.assets.size(), 1u);
    EXPECT_EQ(demoState.assets[0].name, file);
    EXPECT_EQ(demoState.assets[0].index, 300);

    const TextureImage texture = readTexture(context->textureIds[300], 4);
    ASSERT_EQ(texture.width, 48);
    ASSERT_EQ(texture.height, 16);
    const Texel white = texture.at(8, 8);
    const Texel black = texture.at(24, 8);
    const Texel red = texture.at(40, 8);
    EXPECT_GE(white.r + white.g + white.b, 3 * 250);
    EXPECT_GE(white.a, 250);
    EXPECT_LE(black.r + black.g + black.b, 3 * 5);
    EXPECT_LE(black.a, 5);
    EXPECT_GE(red.r, 250);
    EXPECT_LE(red.g + red.b, 10);
    EXPECT_LE(red.a, 5);
    // With one file in both roles, alpha must equal green in every texel, compression loss
    // included, so no tolerance is needed.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) ASSERT_EQ(texture.at(x, y).a, texture.at(x, y).g) << x << "," << y;

    // a separate alpha image: its left half opaque, its right half clear
    RgbPicture mask = solidPicture(48, 16, 255, 255, 255);
    for (int y = 0; y < 16; ++y)
        for (int x = 24; x < 48; ++x) mask.set(x, y, 0, 0, 0);
    const std::string maskFile = folder.path("mask.jpg");
    writeJpeg(maskFile, mask);
    context->loadJpegTextureWithAlpha(file.c_str(), maskFile.c_str(), 301);
    const TextureImage masked = readTexture(context->textureIds[301], 4);
    EXPECT_GE(masked.at(8, 8).a, 250);
    EXPECT_LE(masked.at(40, 8).a, 5);
    // The red block is fully transparent here but keeps its red, which shows that colour is not
    // multiplied by alpha.
    EXPECT_GE(masked.at(40, 8).r, 250);
    EXPECT_EQ(demoState.assets.size(), 2u);
}

TEST_F(TextureLoading, MipmapSwitchAndTheFilmTexture)
{
    // The film loader takes no path and records a relative one, so the picture is placed under
    // that name in the scratch folder.
    const std::string file = folder.path("textures/superfilm3.jpg");
    std::filesystem::create_directories(folder.path("textures"));
    writeJpeg(file, solidPicture(64, 32, 128, 128, 128));
    // Stays on for the film texture too, which must come out with plain GL_LINEAR all the same.
    context->generateMipmaps = true;
    context->loadJpegTexture(file.c_str(), 40);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_GENERATE_MIPMAP), GL_TRUE);

    // The working folder belongs to the whole process. It is put back before the next ASSERT,
    // which could leave the test early and strand later tests in a folder about to be deleted.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.root);
    loadFilmTexture(*context);
    std::filesystem::current_path(previous);
    ASSERT_NE(context->textureIds[kFilmTextureSlot], 0u);
    glBindTexture(GL_TEXTURE_2D, context->textureIds[kFilmTextureSlot]);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    ASSERT_EQ(demoState.assets.size(), 2u);
    EXPECT_EQ(demoState.assets[1].name, "textures/superfilm3.jpg");
    EXPECT_EQ(demoState.assets[1].index, kFilmTextureSlot);
}

TEST_F(TextureLoading, RefusesImagesLargerThanTheTextureLimit)
{
    // This fixture does not choose a style itself. The re-run child opens its own GL context
    // through the suite's set-up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ASSERT_GT(maxSide, 0);
    // Keeps maxSide + 1 within what a JPEG can state; otherwise the two oversized files could not
    // be written.
    ASSERT_LT(maxSide, 65500);   // the largest side a JPEG can have
    const std::string wide = folder.path("wide.jpg");
    const std::string tall = folder.path("tall.jpg");
    // One pixel over the limit in one direction each, so width and height are both checked. The
    // other side is only 8 to keep the pictures small.
    writeJpeg(wide, solidPicture(maxSide + 1, 8, 1, 2, 3));
    writeJpeg(tall, solidPicture(8, maxSide + 1, 1, 2, 3));
    // The comma expression runs in the child alone, so batch mode never gets switched on in the
    // parent. The pattern is not anchored and tolerates other text on stderr.
    EXPECT_EXIT((setBatchMode(true), context->loadJpegTexture(wide.c_str(), 3)), testing::ExitedWithCode(1),
                literally("Jpg !: " + wide));
    EXPECT_EXIT((setBatchMode(true), context->loadJpegTextureWithAlpha(tall.c_str(), tall.c_str(), 3)),
                testing::ExitedWithCode(1), literally("Jpg !: " + tall));
}

TEST_F(TextureLoadFailure, EndsWithTheFilesMessageAndExitCode1)
{
    const std::string good = folder.path("good.jpg");
    const std::string missing = folder.path("missing.jpg");
    const std::string text = folder.path("notes.jpg");
    const std::string empty = folder.path("empty.jpg");
    const std::string truncated = folder.path("truncated.jpg");
    const std::string headerOnly = folder.path("header-only.jpg");
    const std::string cmyk = folder.path("cmyk.jpg");
    const std::string small = folder.path("small.jpg");
    writeJpeg(good, markedPicture(64, 64));
    writeJpeg(small, markedPicture(32, 64));
    writeText(text, "This is not a picture.\n");
    writeText(empty, "");
    std::vector<uint8_t> bytes = readBytes(good);
    // Half the file keeps the headers and the start of the scan, so this failure comes in the
    // middle of the pixels; the 40 bytes of the next file end before any pixel data.
    writeBytes(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    writeBytes(headerOnly, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    writeCmykJpeg(cmyk, 16, 16);

    struct Case {
        std::string colour;
        std::string alpha;   // empty: the single-image loader
        std::string message;
    };
    // A single image that cannot be opened gives "Jpg: ", and every other case "Jpg !: ". The pair
    // loader names the colour file even when the alpha file is at fault. The last row pairs two
    // readable pictures of different widths, 64 and 32.
    const Case cases[] = {
        {missing, "", "Jpg: " + missing},
        {text, "", "Jpg !: " + text},
        {empty, "", "Jpg !: " + empty},
        {headerOnly, "", "Jpg !: " + headerOnly},
        {truncated, "", "Jpg !: " + truncated},
        {cmyk, "", "Jpg !: " + cmyk},
        {missing, good, "Jpg !: " + missing},
        {good, missing, "Jpg !: " + good},
        {good, text, "Jpg !: " + good},
        {truncated, good, "Jpg !: " + truncated},
        {good, truncated, "Jpg !: " + good},
        {good, cmyk, "Jpg !: " + good},
        {good, small, "Jpg !: " + good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " / alpha " + c.alpha);
        // Builds its own RenderContext inside the child; this fixture opens no GL context.
        const auto load = [&] {
            setBatchMode(true);
            auto context = std::make_unique<RenderContext>();
            if (c.alpha.empty()) context->loadJpegTexture(c.colour.c_str(), 1);
            else context->loadJpegTextureWithAlpha(c.colour.c_str(), c.alpha.c_str(), 1);
        };
        // Anchored at both ends, so a warning printed by libjpeg beside the message would fail the
        // case.
        EXPECT_EXIT(load(), testing::ExitedWithCode(1), exactly(c.message));
    }
}

TEST(JpegDecoding, DecodesWithoutGlAndRefusesWhatItCannotRead)
{
    ScratchFolder folder;
    const std::string file = folder.path("grey.jpg");
    writeJpeg(file, markedPicture(20, 10));
    DecodedImage image;
    int headers = 0;
    // The sum checks the size and the number of calls at once: one call with 20 x 10 adds 20010, a
    // second would make it 40020.
    ASSERT_EQ(decodeJpegFile(file.c_str(), 0, image, [&](int32_t w, int32_t h) { headers += w * 1000 + h; }),
              JpegStatus::Ok);
    EXPECT_EQ(headers, 20010);
    EXPECT_EQ(image.width, 20);
    EXPECT_EQ(image.height, 10);
    EXPECT_EQ(image.pixels.size(), 20u * 10u * 3u);

    // A limit of 19 is one below the width of 20. The image still holds the picture from the
    // successful decode, so the next check shows that a refusal also clears old pixels.
    EXPECT_EQ(decodeJpegFile(file.c_str(), 19, image), JpegStatus::Rejected);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(decodeJpegFile(folder.path("none.jpg").c_str(), 0, image), JpegStatus::CannotOpen);

    DecodedImage colour;
    ASSERT_EQ(decodeJpegFile(file.c_str(), 0, colour), JpegStatus::Ok);
    DecodedImage rgba;
    EXPECT_EQ(decodeAlphaImage(file.c_str(), colour, rgba), JpegStatus::Ok);
    EXPECT_EQ(rgba.channels, 4);
    // Only the stated width changes, to 21 against the file's 20, which is enough for a refusal.
    // It must also empty rgba, filled by the call before.
    colour.width = 21;
    EXPECT_EQ(decodeAlphaImage(file.c_str(), colour, rgba), JpegStatus::Rejected);
    EXPECT_TRUE(rgba.pixels.empty());
}

// A small progressive file whose header claims 8000 x 8000: libjpeg would need
// about 400 MB for its coefficients, the pixels 190 MB. It is refused before
// any of that memory is touched.
TEST(JpegDecoding, RefusesAProgressiveImageThatWouldNeedHundredsOfMegabytes)
{
    ScratchFolder folder;
    const std::string file = folder.path("huge.jpg");
    writeProgressiveJpeg(file, markedPicture(16, 16));
    std::vector<uint8_t> bytes = readBytes(file);
    bool patched = false;
    // The bound of i + 9 keeps the last patched byte, i + 8, inside the file.
    for (size_t i = 0; i + 9 < bytes.size() && !patched; ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xC2) continue;   // progressive frame header
        // After the marker come two length bytes and one precision byte, so height sits at offset
        // 5 and width at 7, high byte first. 8000 is 0x1F40, stored as 0x1F and 0x40.
        for (size_t k : {i + 5, i + 7}) {
            bytes[k] = 8000 >> 8;
            bytes[k + 1] = 8000 & 0xFF;
        }
        patched = true;
    }
    // Without a patched header the file would be an ordinary 16 x 16 picture and the test would
    // say nothing about memory.
    ASSERT_TRUE(patched);
    writeBytes(file, bytes);

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    DecodedImage image;
    EXPECT_EQ(decodeJpegFile(file.c_str(), 0, image), JpegStatus::Rejected);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(image.pixels.empty());
    // The peak never falls, so the difference is what the decode added to the highest use so far.
    // Linux reports it in kB, which makes the limit 64 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak resident memory grew by kB";
}

namespace {

// Index of the first marker 0xFF `code` in the bytes (the file must have one).
size_t markerAt(const std::vector<uint8_t>& bytes, uint8_t code)
{
    // Compressed scan data writes a 0xFF byte as 0xFF 0x00, so it is not mistaken for a marker.
    // The bound also covers an empty vector.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code) return i;
    // Does not stop the test: the caller goes on with index 0, and the failure stays on record.
    ADD_FAILURE() << "no marker " << int(code);
    return 0;
}

// Sets both sides in the frame header (baseline 0xC0 or progressive 0xC2).
void claimSize(std::vector<uint8_t>& bytes, uint8_t frameMarker, int side)
{
    // Only the stated size changes; tables and scan remain those of the small picture. A side must
    // fit 16 bits: 4000 is 0x0FA0, stored as 0x0F and 0xA0.
    const size_t at = markerAt(bytes, frameMarker);
    for (size_t k : {at + 5, at + 7}) {
        bytes[k] = static_cast<uint8_t>(side >> 8);
        bytes[k + 1] = static_cast<uint8_t>(side & 0xFF);
    }
}

}  // namespace

// Warnings libjpeg recovers from with the picture whole load the picture as a
// clean file would; damaged or cut scan data stays a refusal.
TEST(JpegDecoding, RecoverableWarningsLoadAndDamageIsRefused)
{
    ScratchFolder folder;
    const std::string cleanFile = folder.path("clean.jpg");
    writeJpeg(cleanFile, markedPicture(32, 24));
    const std::vector<uint8_t> clean = readBytes(cleanFile);
    DecodedImage expected;
    ASSERT_EQ(decodeJpegFile(cleanFile.c_str(), 0, expected), JpegStatus::Ok);

    // Works on a copy of the clean file. The junk contains no 0xFF, so it cannot be taken for a
    // marker and the reader has to skip it to reach the real one.
    const auto withJunkBefore = [&](uint8_t marker) {
        std::vector<uint8_t> bytes = clean;
        const uint8_t junk[] = {0x00, 0x12, 0x34, 0x00};
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(markerAt(bytes, marker)), std::begin(junk),
                     std::end(junk));
        return bytes;
    };
    // First byte of compressed data: the scan marker's index, plus 2 for the marker, plus the
    // header length, which counts its own two bytes. With a marker at 600 and a length of 12 that
    // is 614.
    const size_t scan = markerAt(clean, 0xDA) + 2 + (size_t(clean[markerAt(clean, 0xDA) + 2]) << 8) +
                        clean[markerAt(clean, 0xDA) + 3];
    std::vector<uint8_t> unknownJfif = clean;
    // Offset 9 is the major version: two marker bytes, two length bytes and the five of "JFIF"
    // with its zero come before it.
    unknownJfif[markerAt(clean, 0xE0) + 9] = 7;   // JFIF version 7.x
    std::vector<uint8_t> badCodes = clean;
    // Ten pairs, each read as one data byte of 0xFF, give a run of 80 one bits.
    for (size_t i = scan + 40; i < scan + 60; i += 2) {   // stuffed 0xFF bytes: all ones, no Huffman code
        badCodes[i] = 0xFF;
        badCodes[i + 1] = 0x00;
    }
    std::vector<uint8_t> strayMarker = clean;
    strayMarker[scan + 40] = 0xFF;   // a restart marker the file never announced, mid-scan
    strayMarker[scan + 41] = 0xD3;
    std::vector<uint8_t> cut(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(scan + 60));
    // Combines a recoverable warning with real damage, so that accepting the first cannot hide the
    // second. The 200 bytes come off the end, where the scan is.
    std::vector<uint8_t> junkAndCut = withJunkBefore(0xC4);
    junkAndCut.resize(junkAndCut.size() - 200);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        JpegStatus status;
    };
    const Case cases[] = {
        {"junk before the quantisation tables", withJunkBefore(0xDB), JpegStatus::Ok},
        {"junk before the Huffman tables", withJunkBefore(0xC4), JpegStatus::Ok},
        {"junk before the scan", withJunkBefore(0xDA), JpegStatus::Ok},
        {"unknown JFIF revision", unknownJfif, JpegStatus::Ok},
        {"bad Huffman codes", badCodes, JpegStatus::Rejected},
        {"a marker inside the scan", strayMarker, JpegStatus::Rejected},
        {"scan cut short", cut, JpegStatus::Rejected},
        {"junk before a marker, scan cut short", junkAndCut, JpegStatus::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.path("case.jpg");
        writeBytes(file, c.bytes);
        DecodedImage image;
        ASSERT_EQ(decodeJpegFile(file.c_str(), 0, image), c.status);
        if (c.status == JpegStatus::Ok) {
            // The picture must match the clean decode byte for byte; a status of Ok alone would
            // not show that it is whole.
            EXPECT_EQ(image.pixels, expected.pixels);
            DecodedImage rgba;   // the same file as an alpha picture
            EXPECT_EQ(decodeAlphaImage(file.c_str(), expected, rgba), JpegStatus::Ok);
        } else {
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}

// Small files whose headers claim large pictures: one within the pixel cap,
// whose few real lines are all it may cost, and one above it, refused at the
// header. Peak resident memory grows by less than 16 MB (the claimed 4000 x
// 4000 alone would take 46 MB of pixels).
TEST(JpegDecoding, AFileThatClaimsALargePictureCostsWhatItHolds)
{
    ScratchFolder folder;
    const std::string file = folder.path("claims.jpg");
    writeJpeg(file, markedPicture(64, 64));
    const std::vector<uint8_t> small = readBytes(file);
    // Keeps the real content tiny, so that large memory growth can only come from the claimed
    // size.
    ASSERT_LT(small.size(), 8000u);
    for (const int side : {4000, 16384}) {
        SCOPED_TRACE(side);
        std::vector<uint8_t> bytes = small;
        claimSize(bytes, 0xC0, side);
        writeBytes(file, bytes);
        // Checks made in the forked child would not reach this process's results, so the verdict
        // travels as a number: the count of header calls after a proper refusal, or -1 for
        // anything else.
        const MeasuredRun run = runMeasured([&] {
            DecodedImage image;
            int headers = 0;
            const JpegStatus status = decodeJpegFile(file.c_str(), 0, image, [&](int32_t, int32_t) { ++headers; });
            return status == JpegStatus::Rejected && image.pixels.empty() ? headers : -1;
        });
        // The 4000 claim passes the header check, so the callback runs once before the missing
        // data is noticed; 16384 is refused before the callback.
        EXPECT_EQ(run.result, side == 4000 ? 1 : 0);   // refused; above the cap at the header
        // An unmeasured run keeps its initial -1, which would otherwise slip under the upper
        // limit.
        EXPECT_GE(run.peakGrowthKb, 0);
        EXPECT_LT(run.peakGrowthKb, 16 * 1024) << "peak resident memory grew by kB";
    }
}

// Pictures drawn small are kept at a fraction of their size: halved while both
// sides stay at least the drawn side, each pixel the rounded mean of its block.
TEST(HalvedToFit, HalvesWhileBothSidesStayAtLeastTheDrawnSide)
{
    struct Case {
        int width, height, side, expectWidth, expectHeight;
    };
    // 1024 x 512 halves twice to 256 x 128, since a third step would make the height 64. 255 x 300
    // stays whole because half of 255 is below 128, and a side of 0 turns halving off.
    const Case cases[] = {{256, 256, 128, 128, 128}, {1024, 512, 128, 256, 128}, {255, 300, 128, 255, 300},
                          {512, 300, 128, 256, 150}, {64, 64, 128, 64, 64},     {256, 256, 0, 256, 256}};
    for (const Case& c : cases) {
        DecodedImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.assign(static_cast<size_t>(c.width) * c.height * 3, 7);
        const DecodedImage half = halvedToFit(image, c.side);
        EXPECT_EQ(half.width, c.expectWidth) << c.width << "x" << c.height;
        EXPECT_EQ(half.height, c.expectHeight) << c.width << "x" << c.height;
        EXPECT_EQ(half.pixels.size(), static_cast<size_t>(c.expectWidth) * c.expectHeight * 3);
    }
    // A 4 x 2 picture to 2 x 1: each pixel the rounded mean of its 2 x 2 block, per component.
    DecodedImage small;
    small.width = 4;
    small.height = 2;
    // In the left block red is (0 + 1 + 2 + 1) / 4 = 1 and blue 1019 / 4 = 254.75, which must
    // round to 255; cutting off would give 254. Red on the right is 401 / 4 = 100.25, so 100.
    small.pixels = {0, 10, 255, 1, 10, 255, 100, 0, 0, 200, 0, 0,   //
                    2, 11, 255, 1, 10, 254, 50, 0, 0, 51, 0, 1};
    const DecodedImage half = halvedToFit(small, 1);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    EXPECT_EQ(half.pixels, (std::vector<uint8_t>{1, 10, 255, 100, 0, 0}));
}
