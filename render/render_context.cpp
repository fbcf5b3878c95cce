// Render context: texture slots, render targets, the light view, the offscreen
// surface and the switch back to the window.
#include "render/render_context.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/memory_shortage.h"
#include "platform/offscreen.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "render/passes.h"

namespace {

constexpr int kOffscreenSize = 1024;                     // the offscreen surface is 1024 x 1024
constexpr double kWindowViewFieldOfView = 75.0;          // degrees, aspect 1.0 whatever the window
constexpr double kOffscreenSetupFieldOfView = 65.0;      // multiplied onto the window's projection
constexpr double kOffscreenSetupAspect = 1.3333333333333333;

bool insideTable(int32_t position) { return position >= 0 && position < kTextureTableSize; }

// The window context's drawing state after the offscreen surface is made:
// no tests, blending, fog or lighting, neutral pixel transfer and packing.
void resetWindowDrawingState()
{
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_LOGIC_OP);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelTransferf(GL_RED_BIAS, 0.0f);
    glPixelTransferf(GL_GREEN_SCALE, 1.0f);
    glPixelTransferf(GL_GREEN_BIAS, 0.0f);
    glPixelTransferf(GL_BLUE_SCALE, 1.0f);
    glPixelTransferf(GL_BLUE_BIAS, 0.0f);
    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
    glPixelTransferf(GL_ALPHA_BIAS, 0.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// Without it the show cannot draw its passes: a plain failure, said on stderr.
// Under an address-space limit below what the show needs, the driver fails for
// want of memory, and that is the reason given.
[[noreturn]] void failOffscreenBuffer(int side)
{
    const long limit = addressSpaceLimitMb();
    if (limit > 0 && limit < kLivePeakAddressSpaceMb) {
        const long needed = limit < kStillPeakAddressSpaceMb ? kStillPeakAddressSpaceMb : kLivePeakAddressSpaceMb;
        std::fprintf(stderr, "%s: %s\n", programName().c_str(),
                     memoryShortageLine(NotEnoughMemory("the offscreen drawing surface"), needed).c_str());
    } else {
        std::fprintf(stderr, "%s: the OpenGL driver gave no offscreen drawing surface (a context sharing the window's, "
                             "with a %d x %d framebuffer)\n", programName().c_str(), side, side);
    }
    endProcess(kExitFailure);
}

}  // namespace

bool PbufferContext::drawsIntoTexture() const
{
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    for (uint32_t framebuffer : textureFramebuffers)
        if (framebuffer != 0 && static_cast<uint32_t>(bound) == framebuffer) return true;
    return false;
}

void PbufferContext::createOffscreenBuffer()
{
    if (!currentGlContext()) failOffscreenBuffer(kOffscreenSize);   // no window context: nothing to share with
    // window context current: its projection gets the set-up perspective multiplied on
    glMatrixMode(GL_PROJECTION);
    gluPerspective(kOffscreenSetupFieldOfView, kOffscreenSetupAspect, 0.001, 157.0);
    glMatrixMode(GL_MODELVIEW);

    OffscreenSurface surface;
    const int side = kOffscreenSize * sceneSupersample();   // room for a supersampled scene
    if (!createOffscreenSurface(side, side, surface)) failOffscreenBuffer(side);
    pbufferDc = surface.window;
    pbufferRc = surface.context;
    savedWindowDc = surface.window;
    savedWindowRc = surface.windowContext;
    pbuffer = surface.framebuffer;
    for (int i = 0; i < kTextureFramebuffers; ++i) textureFramebuffers[i] = framebufferTextures[i] = 0;   // made when first used
    nextTextureFramebuffer = 0;
    layerDepth = 0;
    layerDepthSize = 0;
    layerVertices = 0;
    layerVerticesBytes = 0;

    // window context current again
    resetWindowDrawingState();
}

void RenderContext::createRenderTarget(int32_t slot, int32_t width, int32_t height)
{
    const int32_t position = textureBase + slot;
    if (!insideTable(position) || width <= 0 || height <= 0) return;
    glGenTextures(1, &textureIds[position]);
    glBindTexture(GL_TEXTURE_2D, textureIds[position]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (generateMipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    }
    // black level 0; rows padded to the default unpack alignment of 4 bytes
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<unsigned char> black;
    try {
        black.assign(rowBytes * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemory("a " + std::to_string(width) + " x " + std::to_string(height) + " picture of the passes");
    }
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
}

int32_t RenderContext::resolveSlot(int32_t slot) const
{
    return slot >= kAbsoluteSlotThreshold ? slot : textureBase + slot;
}

void RenderContext::bindTextureSlot(int32_t slot) const
{
    const int32_t position = resolveSlot(slot);
    glBindTexture(GL_TEXTURE_2D, insideTable(position) ? textureIds[position] : 0);
}

void RenderContext::setShadowView(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                                  double centerZ, double upX, double upY, double upZ)
{
    shadowEye = makeVec3(static_cast<float>(eyeX), static_cast<float>(eyeY), static_cast<float>(eyeZ));
    shadowCenter = makeVec3(static_cast<float>(centerX), static_cast<float>(centerY), static_cast<float>(centerZ));
    shadowUp = makeVec3(static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ));
}

void RenderContext::activateWindowView(PbufferContext& pbuffer)
{
    makeGlContextCurrent(pbuffer.savedWindowDc, pbuffer.savedWindowRc);
    // window context current
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kWindowViewFieldOfView, 1.0, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
