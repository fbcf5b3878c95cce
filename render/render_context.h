// RenderContext: the engine record handed to every drawing operation: the
// texture-name table addressed by slot numbers, the fragment-program tables,
// the light view of the scene pass, projection planes, font data, the
// camera-path window and the frame-rate log.
// PbufferContext: the 1024 x 1024 offscreen surface (a second GL context that
// shares textures and display lists with the window's, drawing into a
// colour-only framebuffer object) and the saved window context.
//
// Slot rule: slot >= 85000 is an absolute table position; a smaller slot is
// shifted by textureBase. Creators store at textureBase + slot. A position
// outside the table binds texture 0 and creates nothing.
//
// createOffscreenBuffer needs the window's context current; it multiplies a
// 65-degree projection onto the window's, makes the offscreen context, saves
// the window pair, resets the window's drawing state and leaves the window's
// context current. With no offscreen surface the program ends silently (0).
// activateWindowView: the window's context current, projection
// gluPerspective(75, 1, zNear, zFar), modelview identity (selected).
// Operations are implemented by their subsystems: render/ (targets, views,
// programs), assets/ (textures, camera paths), show/ (outline font).
#pragma once
#include <cstdint>

#include "assets/debug_outputs.h"
#include "platform/gl_handles.h"
#include "shell/vec_random.h"

class CameraPath;

// Per-character outline metrics, as the Windows outline-font call reports them.
struct GlyphMetrics {
    float gmfBlackBoxX = 0.0f;
    float gmfBlackBoxY = 0.0f;
    float gmfptGlyphOriginX = 0.0f;
    float gmfptGlyphOriginY = 0.0f;
    float gmfCellIncX = 0.0f;   // pen advance in em units
    float gmfCellIncY = 0.0f;
};

struct PbufferContext {
    SDL_Window* pbufferDc = nullptr;         // the window the offscreen context is made current on
    SDL_GLContext pbufferRc = nullptr;       // offscreen GL context (shares lists with the window's)
    SDL_Window* savedWindowDc = nullptr;     // the window
    SDL_GLContext savedWindowRc = nullptr;   // the window's GL context
    uint32_t pbuffer = 0;            // framebuffer object of the offscreen context
    // The offscreen context's framebuffer objects that draw into a texture:
    // one per target texture drawn into lately (the show has two), so that
    // what one of them is lent (the sheet layer's depth buffer) stays with it.
    static constexpr int kTextureFramebuffers = 2;
    uint32_t textureFramebuffers[kTextureFramebuffers] = {};
    uint32_t framebufferTextures[kTextureFramebuffers] = {};   // the texture each drew into last
    int nextTextureFramebuffer = 0;                             // the one to take for another texture
    bool drawsIntoTexture() const;   // one of them is bound (offscreen context current)
    uint32_t layerDepth = 0;         // a depth buffer the sheet layer lends that framebuffer
    int32_t layerDepthSize = 0;      // its width and height
    uint32_t layerVertices = 0;      // the buffer object the sheet layer's kept vertices go into
    size_t layerVerticesBytes = 0;   // its size

    // Creates the offscreen surface; on failure ends the program with one line on stderr and
    // exit code 1 (kExitFailure).
    void createOffscreenBuffer();
};

constexpr int kTextureTableSize = 300000;
constexpr int kAbsoluteSlotThreshold = 85000;
constexpr int kProgramSlots = 1000;
constexpr int kParametersPerProgram = 16;
constexpr int kFilmTextureSlot = 90000;

struct RenderContext {
    void (*swapBuffers)(double) = nullptr;   // progress hook: presents the window's back buffer
    int32_t gpuClass = 0;                    // 5200 for cards classed as slow
    SDL_Window* windowDc = nullptr;          // the window (font creation)
    GlyphMetrics glyphMetrics[256] = {};
    uint32_t fontListBase = 0;
    Vec3 shadowEye = makeVec3(0, 2, 0);
    Vec3 shadowCenter = makeVec3(0, 0, 0);
    Vec3 shadowUp = makeVec3(0, 0, 1);
    bool generateMipmaps = false;
    double cameraPathStart = 0.0;
    double cameraPathEnd = 0.0;
    FpsLog fpsLog;
    uint32_t cgPrograms[kProgramSlots] = {};                        // GLSL program names; 0 = not loaded
    int32_t cgParameters[kProgramSlots * kParametersPerProgram] = {};   // uniform locations + 1; 0 = null
    uint32_t textureIds[kTextureTableSize] = {};
    int32_t textureBase = 0;
    double zNear = 1.5;
    double zFar = 100.0;
    int32_t sourceSize = 512;
    // GLSL stand-ins for the Cg binding state: the program bindProgram chose,
    // and whether the fragment profile is on (the bound program in use).
    uint32_t boundProgram = 0;
    bool fragmentProfileEnabled = false;

    // render/
    void createRenderTarget(int32_t slot, int32_t width, int32_t height);
    int32_t resolveSlot(int32_t slot) const;
    void bindTextureSlot(int32_t slot) const;
    void setShadowView(double eyeX, double eyeY, double eyeZ, double centerX, double centerY,
                       double centerZ, double upX, double upY, double upZ);
    void activateWindowView(PbufferContext& pbuffer);
    void checkGraphicsCard();

    // fragment programs (render/programs.h has the free functions)
    int32_t fetchParameter(int32_t programSlot, int32_t parameterSlot, const char* name);
    void bindProgram(int32_t programSlot);
    void enableFragmentProfile();
    void disableFragmentProfile();
    void setVector3Parameter(int32_t programSlot, int32_t parameterSlot, float x, float y, float z);

    // assets/
    void loadJpegTexture(const char* fileName, int32_t index);
    // As loadJpegTexture, the picture halved (halvedToFit) for a texture drawn
    // at most about `drawnSide` pixels wide: sampling a picture many times its
    // drawn size costs the software rasteriser cache misses and looks no better.
    void loadJpegTextureForDrawnSize(const char* fileName, int32_t index, int32_t drawnSide);
    void loadJpegTextureWithAlpha(const char* colourFileName, const char* alphaFileName, int32_t index);
    void loadCameraPath(CameraPath& path, const char* fileName);
    void evaluateCameraPath(const CameraPath& path, const double& time, double* first, double* second,
                            double* third);

    // show/ (outline font)
    void createOutlineFont();
};
