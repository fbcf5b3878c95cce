// Texture loading records. The loaders themselves are RenderContext
// operations (loadJpegTexture, loadJpegTextureWithAlpha) plus loadFilmTexture.
//  - each loader call presents the back buffer once (swapBuffers(0.1)) as a
//    progress hook, when the hook is set;
//  - every successful header read appends one AssetRecord to the registry
//    (demoState.assets); a file loaded twice is recorded twice;
//  - the texture keeps the image's own size, rows bottom first (the file's
//    top-left pixel is texel (0, height - 1)); filters GL_LINEAR, or
//    GL_LINEAR_MIPMAP_LINEAR + GL_GENERATE_MIPMAP when generateMipmaps is set;
//  - the alpha loader takes the alpha of each pixel from the green byte of the
//    alpha image, which must have the colour image's size;
//  - any failure shows the file's message box and ends the program with exit
//    code 1 (kExitFailure). loadJpegTexture: "Jpg" when the file cannot be opened, "Jpg !"
//    when it is not a readable JPEG; loadJpegTextureWithAlpha: "Jpg !" in every
//    case, always naming the colour file. "Not readable" covers a rejected or
//    damaged header, damaged or truncated scan data (libjpeg's corrupt-data
//    warnings included), colour spaces that do not convert to RGB (CMYK), sides
//    above GL_MAX_TEXTURE_SIZE, more than kMaxTexturePixels pixels, a pixel
//    buffer that cannot be allocated and an alpha image whose size differs from
//    its colour image. No texture name is made for a file that fails. Warnings
//    libjpeg recovers from with the picture whole (stray bytes before a marker,
//    unknown JFIF revisions, Adobe transform codes, unused scan parameters, a
//    damaged colour profile) are not failures;
//  - memory follows the data: the pixels grow with the scan lines decoded, so a
//    small file whose header claims a large picture costs what it holds, not
//    what it claims, and libjpeg's own buffers are capped.
//
// The decoding half needs no GL (decodeJpegFile, decodeAlphaImage), for tools,
// tests and fuzzing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AssetRecord {
    std::string name;   // file name as passed (the colour file for the two-image loader)
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
};

using AssetRegistry = std::vector<AssetRecord>;

struct RenderContext;
// Loads "textures/superfilm3.jpg" at absolute slot 90000 with linear filters.
void loadFilmTexture(RenderContext& context);

constexpr const char* kFilmTextureFile = "textures/superfilm3.jpg";
constexpr double kLoadProgressValue = 0.1;   // argument of the swapBuffers progress hook

// The largest picture the loaders accept, in pixels (4096 x 4096: 48 MB of RGB).
// The show's textures have at most 512 x 512; GL would take up to
// GL_MAX_TEXTURE_SIZE squared (16384 x 16384 on Mesa), far more than a texture
// file of this show should ever cost.
constexpr int64_t kMaxTexturePixels = int64_t(4096) * 4096;
// The largest texture file the loaders read (the show's are below 200 KB; a
// 4096 x 4096 picture at the highest quality stays well within it).
constexpr int64_t kMaxTextureFileBytes = int64_t(64) << 20;

enum class JpegStatus {
    Ok,
    CannotOpen,   // the file cannot be opened for reading
    Rejected,     // not a readable JPEG, or refused (see above; also a FIFO,
                  // a device or a folder in place of the file, or a file
                  // larger than kMaxTextureFileBytes)
};

// Pixels of a decoded image: tightly packed rows, bottom row first.
struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 3;          // 3 = RGB, 4 = RGBA
    std::vector<uint8_t> pixels;   // width * height * channels bytes
};

// The picture halved (each pixel the rounded mean of the 2 x 2 block it came
// from; an odd last row or column is dropped) as long as both sides stay at
// least `side`; a picture already smaller comes back as it is.
DecodedImage halvedToFit(DecodedImage image, int32_t side);

// Decodes a JPEG file into RGB rows, bottom first. onHeader runs once the header
// is read and the size accepted (sides of at most maxSide pixels, maxSide <= 0
// meaning no limit on a side, and at most kMaxTexturePixels pixels), before the
// scan data is decoded. On failure image is empty.
JpegStatus decodeJpegFile(const char* fileName, int32_t maxSide, DecodedImage& image,
                          const std::function<void(int32_t width, int32_t height)>& onHeader = {});

// Combines the RGB colour image with the alpha file: RGBA rows, bottom first,
// alpha = the green byte of the alpha image's pixel. The alpha image must have
// the colour image's size (otherwise Rejected). On failure rgba is empty.
JpegStatus decodeAlphaImage(const char* alphaFileName, const DecodedImage& colour, DecodedImage& rgba);
