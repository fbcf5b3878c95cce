// JPEG textures: libjpeg decoding with an error manager that never lets the
// library print or exit, then one GL upload per file.
#include "assets/textures.h"

#include "platform/memory_shortage.h"

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <new>
#include <utility>

#include "assets/data_location.h"
#include "platform/data_file.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "render/render_context.h"
#include "shell/demo_state.h"

namespace {

constexpr int kRgbChannels = 3;
constexpr int kRgbaChannels = 4;
constexpr GLint kRgbInternalFormat = 3;    // legacy component count
constexpr GLint kRgbaInternalFormat = 4;
constexpr GLfloat kFilmFilter = 9729.0f;   // GL_LINEAR, passed as a float

// ---- decoder -------------------------------------------------------------
// Every libjpeg call runs under a setjmp taken in the small function that makes
// it; the error manager jumps back there. Only trivially destructible objects
// live in those frames, so the jump skips no destructor.

struct JpegErrorManager {
    jpeg_error_mgr base;   // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

struct JpegReader {
    JpegErrorManager error;
    jpeg_decompress_struct info;
    std::FILE* file;
};

// libjpeg's own buffers for one image (a progressive file keeps every
// coefficient of the image: about 6 bytes a pixel). Beyond this the decode is
// refused instead of made: no texture of the show comes near it.
constexpr long kJpegWorkingMemory = 256L * 1024 * 1024;

[[noreturn]] void abandonDecode(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// libjpeg reports damaged scan data (bad codes, a premature end of the file or
// of a segment, resynchronisation) only as warnings and would hand back a
// partly grey picture: those are errors here. The warnings it recovers from
// with the picture whole stay warnings: stray bytes before a marker (skipped),
// unknown JFIF revisions and Adobe transform codes, scan parameters a
// sequential file does not use, and a damaged colour profile (unused here).
bool isDamageWarning(int code)
{
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_ICC:
        return false;
    default:
        return true;
    }
}

void judgeMessage(j_common_ptr info, int level)
{
    if (level < 0 && isDamageWarning(info->err->msg_code)) abandonDecode(info);
}

void discardMessage(j_common_ptr) {}

// Opens the file and reads the header; output is set to 8-bit RGB.
JpegStatus openJpeg(JpegReader& reader, const char* fileName)
{
    DataFileStatus file = DataFileStatus::Ok;
    reader.file = openDataFile(dataPath(fileName), kMaxTextureFileBytes, file);
    if (file == DataFileStatus::Missing) return JpegStatus::CannotOpen;
    if (reader.file == nullptr) return JpegStatus::Rejected;   // no regular file, or too big
    reader.info.err = jpeg_std_error(&reader.error.base);
    reader.error.base.error_exit = abandonDecode;
    reader.error.base.emit_message = judgeMessage;
    reader.error.base.output_message = discardMessage;
    if (setjmp(reader.error.jump)) return JpegStatus::Rejected;
    jpeg_create_decompress(&reader.info);
    reader.info.mem->max_memory_to_use = kJpegWorkingMemory;
    jpeg_stdio_src(&reader.info, reader.file);
    jpeg_read_header(&reader.info, TRUE);
    reader.info.out_color_space = JCS_RGB;   // also expands greyscale
    return JpegStatus::Ok;
}

bool startJpeg(JpegReader& reader)
{
    if (setjmp(reader.error.jump)) return false;
    jpeg_start_decompress(&reader.info);
    return reader.info.output_components == kRgbChannels;
}

bool readJpegLine(JpegReader& reader, uint8_t* line)
{
    if (setjmp(reader.error.jump)) return false;
    JSAMPROW row = line;
    return jpeg_read_scanlines(&reader.info, &row, 1) == 1;
}

// Safe on a reader in any state (the struct starts zeroed).
void closeJpeg(JpegReader& reader)
{
    jpeg_destroy_decompress(&reader.info);
    if (reader.file != nullptr) std::fclose(reader.file);
    reader.file = nullptr;
}

bool sizeAccepted(const JpegReader& reader, int32_t maxSide)
{
    const JDIMENSION width = reader.info.image_width;
    const JDIMENSION height = reader.info.image_height;
    if (width == 0 || height == 0) return false;
    if (maxSide > 0 && (width > static_cast<JDIMENSION>(maxSide) || height > static_cast<JDIMENSION>(maxSide)))
        return false;
    return static_cast<int64_t>(width) * static_cast<int64_t>(height) <= kMaxTexturePixels;
}

// Makes room for `needed` bytes of at most `total`: the buffer grows with the
// lines that have arrived (doubling, never beyond the whole image), so a file
// whose data ends early costs no more than the lines it held. False for a size
// no vector can hold; memory that cannot be had (the size is within the
// picture limit, so the file is not to blame) throws NotEnoughMemory.
bool makeRoom(std::vector<uint8_t>& buffer, size_t needed, size_t total)
{
    if (needed <= buffer.size()) return true;
    try {
        if (needed > buffer.capacity()) buffer.reserve(std::min(total, std::max(needed, 2 * buffer.capacity())));
        buffer.resize(needed);
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemory("its " + std::to_string((total + (1 << 20) - 1) >> 20) + " MB of pixels");
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Every scan line of the image, top first: the whole RGB pixel (keep 3), or
// only its byte `first` (keep 1: the green of an alpha picture is byte 1).
bool readLines(JpegReader& reader, int32_t first, int32_t keep, std::vector<uint8_t>& out)
{
    const auto width = static_cast<size_t>(reader.info.output_width);
    const auto height = static_cast<size_t>(reader.info.output_height);
    const size_t rowBytes = width * static_cast<size_t>(keep);
    std::vector<uint8_t> line;
    if (keep != kRgbChannels && !makeRoom(line, width * kRgbChannels, width * kRgbChannels)) return false;
    out.clear();
    for (size_t i = 0; i < height; ++i) {
        if (!makeRoom(out, (i + 1) * rowBytes, height * rowBytes)) return false;
        uint8_t* row = out.data() + i * rowBytes;
        if (keep == kRgbChannels) {
            if (!readJpegLine(reader, row)) return false;
            continue;
        }
        if (!readJpegLine(reader, line.data())) return false;
        for (size_t x = 0; x < width; ++x) row[x] = line[x * kRgbChannels + static_cast<size_t>(first)];
    }
    return true;
}

// Rows top first -> bottom first, in place.
void flipRows(DecodedImage& image)
{
    const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
    uint8_t* pixels = image.pixels.data();
    for (size_t top = 0, bottom = static_cast<size_t>(image.height) - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes, pixels + bottom * rowBytes);
}

// RGBA rows bottom first from the colour rows (bottom first) and the green of
// the alpha picture (top first).
bool combineAlpha(const DecodedImage& colour, const std::vector<uint8_t>& green, DecodedImage& rgba)
{
    const auto width = static_cast<size_t>(colour.width);
    const auto height = static_cast<size_t>(colour.height);
    rgba.width = colour.width;
    rgba.height = colour.height;
    rgba.channels = kRgbaChannels;
    const size_t total = width * height * kRgbaChannels;
    if (!makeRoom(rgba.pixels, total, total)) return false;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* rgb = colour.pixels.data() + y * width * kRgbChannels;
        const uint8_t* alpha = green.data() + (height - 1 - y) * width;
        uint8_t* out = rgba.pixels.data() + y * width * kRgbaChannels;
        for (size_t x = 0; x < width; ++x) {
            out[x * 4 + 0] = rgb[x * 3 + 0];
            out[x * 4 + 1] = rgb[x * 3 + 1];
            out[x * 4 + 2] = rgb[x * 3 + 2];
            out[x * 4 + 3] = alpha[x];
        }
    }
    return true;
}

JpegStatus failDecode(JpegReader& reader, DecodedImage& image, JpegStatus status)
{
    closeJpeg(reader);
    image = DecodedImage{};
    return status;
}

// ---- loader steps ----------------------------------------------------------

void presentProgress(const RenderContext& context)
{
    if (context.swapBuffers != nullptr) context.swapBuffers(kLoadProgressValue);
}

[[noreturn]] void failLoad(const char* text, const char* caption)
{
    showMessageBox(text, caption, BoxButtons::Ok, BoxIcon::Information);
    endProcess(kExitFailure);
}

int32_t maxTextureSide()
{
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side;
}

DecodedImage decodeColourOrFail(const char* fileName, int32_t index, const char* missingCaption)
{
    DecodedImage image;
    const auto record = [&](int32_t width, int32_t height) {
        demoState.assets.push_back(AssetRecord{fileName, index, width, height});
    };
    const JpegStatus status = decodeJpegFile(fileName, maxTextureSide(), image, record);
    if (status == JpegStatus::CannotOpen) failLoad(fileName, missingCaption);
    if (status == JpegStatus::Rejected) failLoad(fileName, "Jpg !");
    return image;
}

// Window context current. Leaves the new texture bound to GL_TEXTURE_2D.
void createTexture(RenderContext& context, int32_t index, GLint internalFormat, GLenum format,
                   const DecodedImage& image)
{
    GLuint& name = context.textureIds[context.textureBase + index];
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (context.generateMipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    }
    // Rows are tightly packed (an RGB row need not be a multiple of 4 bytes).
    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, image.width, image.height, 0, format, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
}

}  // namespace

DecodedImage halvedToFit(DecodedImage image, int32_t side)
{
    while (side > 0 && image.width >= 2 * side && image.height >= 2 * side) {
        DecodedImage half;
        half.width = image.width / 2;
        half.height = image.height / 2;
        half.channels = image.channels;
        half.pixels.resize(static_cast<size_t>(half.width) * half.height * half.channels);
        const size_t row = static_cast<size_t>(image.width) * image.channels;
        for (int32_t y = 0; y < half.height; ++y)
            for (int32_t x = 0; x < half.width; ++x)
                for (int32_t c = 0; c < half.channels; ++c) {
                    const size_t at = 2 * static_cast<size_t>(y) * row + 2 * static_cast<size_t>(x) * image.channels + c;
                    const int sum = image.pixels[at] + image.pixels[at + image.channels] + image.pixels[at + row] +
                                    image.pixels[at + row + image.channels];
                    half.pixels[(static_cast<size_t>(y) * half.width + x) * half.channels + c] =
                        static_cast<uint8_t>((sum + 2) / 4);
                }
        image = std::move(half);
    }
    return image;
}

JpegStatus decodeJpegFile(const char* fileName, int32_t maxSide, DecodedImage& image,
                          const std::function<void(int32_t, int32_t)>& onHeader)
{
    image = DecodedImage{};
    JpegReader reader{};
    const JpegStatus opened = openJpeg(reader, fileName);
    if (opened != JpegStatus::Ok) return failDecode(reader, image, opened);
    if (!sizeAccepted(reader, maxSide)) return failDecode(reader, image, JpegStatus::Rejected);
    const auto width = static_cast<int32_t>(reader.info.image_width);
    const auto height = static_cast<int32_t>(reader.info.image_height);
    if (onHeader) onHeader(width, height);
    // libjpeg makes (and for progressive files fills) its buffers first, so an
    // image it refuses costs no pixel buffer; the pixels follow the lines read.
    if (!startJpeg(reader) || !readLines(reader, 0, kRgbChannels, image.pixels))
        return failDecode(reader, image, JpegStatus::Rejected);
    closeJpeg(reader);
    image.width = width;
    image.height = height;
    image.channels = kRgbChannels;
    flipRows(image);
    return JpegStatus::Ok;
}

JpegStatus decodeAlphaImage(const char* alphaFileName, const DecodedImage& colour, DecodedImage& rgba)
{
    rgba = DecodedImage{};
    JpegReader reader{};
    const JpegStatus opened = openJpeg(reader, alphaFileName);
    if (opened != JpegStatus::Ok) return failDecode(reader, rgba, opened);
    const bool sameSize = static_cast<int64_t>(reader.info.image_width) == colour.width &&
                          static_cast<int64_t>(reader.info.image_height) == colour.height &&
                          colour.channels == kRgbChannels && colour.width > 0 && colour.height > 0 &&
                          colour.pixels.size() == size_t(colour.width) * size_t(colour.height) * kRgbChannels;
    if (!sameSize) return failDecode(reader, rgba, JpegStatus::Rejected);
    std::vector<uint8_t> green;
    if (!startJpeg(reader) || !readLines(reader, 1, 1, green) || !combineAlpha(colour, green, rgba))
        return failDecode(reader, rgba, JpegStatus::Rejected);
    closeJpeg(reader);
    return JpegStatus::Ok;
}

// Window context current. On return the texture is bound to GL_TEXTURE_2D.
namespace {
// Memory that cannot be had while a picture is decoded names the file.
template <typename Load>
void namingTheFile(const char* fileName, Load load)
{
    try {
        load();
    } catch (const NotEnoughMemory& failure) {
        throw NotEnoughMemory(std::string(fileName) + " (" + failure.purpose + ")");
    }
}
}

void RenderContext::loadJpegTexture(const char* fileName, int32_t index)
{
    presentProgress(*this);
    namingTheFile(fileName, [&] {
        const DecodedImage image = decodeColourOrFail(fileName, index, "Jpg");
        createTexture(*this, index, kRgbInternalFormat, GL_RGB, image);
    });
}

// Window context current. On return the texture is bound to GL_TEXTURE_2D.
void RenderContext::loadJpegTextureForDrawnSize(const char* fileName, int32_t index, int32_t drawnSide)
{
    presentProgress(*this);
    namingTheFile(fileName, [&] {
        const DecodedImage image = halvedToFit(decodeColourOrFail(fileName, index, "Jpg"), drawnSide);
        createTexture(*this, index, kRgbInternalFormat, GL_RGB, image);
    });
}

// Window context current. On return the texture is bound to GL_TEXTURE_2D.
void RenderContext::loadJpegTextureWithAlpha(const char* colourFileName, const char* alphaFileName, int32_t index)
{
    presentProgress(*this);
    namingTheFile(colourFileName, [&] {
        DecodedImage colour = decodeColourOrFail(colourFileName, index, "Jpg !");
        DecodedImage rgba;
        if (decodeAlphaImage(alphaFileName, colour, rgba) != JpegStatus::Ok) failLoad(colourFileName, "Jpg !");
        colour = DecodedImage{};   // only the combined picture is needed now
        createTexture(*this, index, kRgbaInternalFormat, GL_RGBA, rgba);
    });
}

void loadFilmTexture(RenderContext& context)
{
    context.loadJpegTexture(kFilmTextureFile, kFilmTextureSlot);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kFilmFilter);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kFilmFilter);
}
