// JPEG textures: libjpeg decoding with an error manager that never lets the
// library print or exit, then one GL upload per file.
#include "assets/textures.h"

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <new>

#include "assets/data_location.h"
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
// partly grey picture: treat those as errors. Unknown JFIF revisions and Adobe
// transform codes are harmless.
bool isDamageWarning(int code) { return code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM; }

void judgeMessage(j_common_ptr info, int level)
{
    if (level < 0 && isDamageWarning(info->err->msg_code)) abandonDecode(info);
}

void discardMessage(j_common_ptr) {}

// Opens the file and reads the header; output is set to 8-bit RGB.
JpegStatus openJpeg(JpegReader& reader, const char* fileName)
{
    reader.file = std::fopen(dataPath(fileName).c_str(), "rb");
    if (reader.file == nullptr) return JpegStatus::CannotOpen;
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
    return true;
}

// The pixel buffer, or false when it cannot be had.
bool allocatePixels(DecodedImage& image, int32_t width, int32_t height, int32_t channels)
{
    image.width = width;
    image.height = height;
    image.channels = channels;
    try {
        image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * channels, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Scan lines arrive top first; row i of the file goes to buffer row h - 1 - i.
bool readRgbRows(JpegReader& reader, DecodedImage& image)
{
    const size_t rowBytes = static_cast<size_t>(image.width) * kRgbChannels;
    for (int32_t i = 0; i < image.height; ++i) {
        uint8_t* row = image.pixels.data() + static_cast<size_t>(image.height - 1 - i) * rowBytes;
        if (!readJpegLine(reader, row)) return false;
    }
    return true;
}

bool readAlphaRows(JpegReader& reader, const DecodedImage& colour, DecodedImage& rgba, std::vector<uint8_t>& line)
{
    const int32_t width = rgba.width;
    for (int32_t i = 0; i < rgba.height; ++i) {
        if (!readJpegLine(reader, line.data())) return false;
        const size_t y = static_cast<size_t>(rgba.height - 1 - i);
        const uint8_t* rgb = colour.pixels.data() + y * width * kRgbChannels;
        uint8_t* out = rgba.pixels.data() + y * width * kRgbaChannels;
        for (int32_t x = 0; x < width; ++x) {
            out[x * 4 + 0] = rgb[x * 3 + 0];
            out[x * 4 + 1] = rgb[x * 3 + 1];
            out[x * 4 + 2] = rgb[x * 3 + 2];
            out[x * 4 + 3] = line[x * 3 + 1];   // alpha = green of the alpha picture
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
    endProcess(0);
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
    // image it refuses costs no pixel buffer.
    if (!startJpeg(reader) || !allocatePixels(image, width, height, kRgbChannels) || !readRgbRows(reader, image))
        return failDecode(reader, image, JpegStatus::Rejected);
    closeJpeg(reader);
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
                          colour.channels == kRgbChannels && colour.width > 0 && colour.height > 0;
    if (!sameSize) return failDecode(reader, rgba, JpegStatus::Rejected);
    std::vector<uint8_t> line;
    try {
        line.resize(static_cast<size_t>(colour.width) * kRgbChannels);
    } catch (const std::bad_alloc&) {
        return failDecode(reader, rgba, JpegStatus::Rejected);
    }
    if (!startJpeg(reader) || !allocatePixels(rgba, colour.width, colour.height, kRgbaChannels) ||
        !readAlphaRows(reader, colour, rgba, line))
        return failDecode(reader, rgba, JpegStatus::Rejected);
    closeJpeg(reader);
    return JpegStatus::Ok;
}

// Window context current. On return the texture is bound to GL_TEXTURE_2D.
void RenderContext::loadJpegTexture(const char* fileName, int32_t index)
{
    presentProgress(*this);
    const DecodedImage image = decodeColourOrFail(fileName, index, "Jpg");
    createTexture(*this, index, kRgbInternalFormat, GL_RGB, image);
}

// Window context current. On return the texture is bound to GL_TEXTURE_2D.
void RenderContext::loadJpegTextureWithAlpha(const char* colourFileName, const char* alphaFileName, int32_t index)
{
    presentProgress(*this);
    DecodedImage colour = decodeColourOrFail(colourFileName, index, "Jpg !");
    DecodedImage rgba;
    if (decodeAlphaImage(alphaFileName, colour, rgba) != JpegStatus::Ok) failLoad(colourFileName, "Jpg !");
    colour = DecodedImage{};   // only the combined picture is needed now
    createTexture(*this, index, kRgbaInternalFormat, GL_RGBA, rgba);
}

void loadFilmTexture(RenderContext& context)
{
    context.loadJpegTexture(kFilmTextureFile, kFilmTextureSlot);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kFilmFilter);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kFilmFilter);
}
