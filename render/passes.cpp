// Render-to-texture and post-processing passes. Each pass makes the offscreen
// context current (its framebuffer object is bound there for good) and leaves
// it current; the effect render returns to the window with activateWindowView.
#include "render/passes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/offscreen.h"
#include "render/gl.h"
#include "render/programs.h"
#include "render/quads.h"
#include "render/render_context.h"

namespace {

constexpr int32_t kScreenImageSize = 800;      // size code of an 800 x 600 image
constexpr int32_t kScreenImageWidth = 800;
constexpr int32_t kScreenImageHeight = 600;
constexpr double kSceneFieldOfView = 75.0;     // degrees, aspect 1.0

// Feedback geometry of the post-processing passes: from 2.03 units away the
// 65-degree view shows a half-height of about 1.293.
constexpr double kPassFieldOfView = 65.0;
constexpr double kPassNear = 0.01;
constexpr double kPassFar = 124.0;
constexpr double kPassEyeDistance = 2.03;
constexpr double kKeepHalfSize = 1.275;        // old content, shrunk to about 98.6 %
constexpr double kCoverHalfSize = 1.295;       // just covers the whole target

constexpr int kCameraPosSlot = 1;
constexpr int kLightPosSlot = 2;

constexpr double kFilmEyeDistance = 3.2;
constexpr double kFilmJitter = 0.1;            // camera shake of the grain, view units
constexpr double kFilmBaseHalfSize = 3.5;

uint32_t textureName(const RenderContext& context, int32_t slot)
{
    const int32_t position = context.resolveSlot(slot);
    return position >= 0 && position < kTextureTableSize ? context.textureIds[position] : 0;
}

void makeOffscreenCurrent(PbufferContext& pbuffer) { makeGlContextCurrent(pbuffer.pbufferDc, pbuffer.pbufferRc); }

void cullBackFaces()
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

// --- scene pass steps (offscreen context current) ---

// Multiplies the current matrix (modelview or texture) by the view from eye to center.
void lookThrough(const ViewTriple& camera)
{
    gluLookAt(camera.eye.x, camera.eye.y, camera.eye.z, camera.center.x, camera.center.y, camera.center.z,
              camera.up.x, camera.up.y, camera.up.z);
}

// --- scene supersampling ---

int sceneScale = 1;   // the scene passes draw at this many times their size

// Averages each factor x factor block of the source (texture units) into one pixel.
constexpr const char* kAverageSource = R"(#version 120
uniform sampler2D source;
uniform float factor;
uniform float texel;
void main()
{
    vec2 corner = floor(gl_FragCoord.xy) * factor;
    vec4 sum = vec4(0.0);
    for (float y = 0.0; y < factor; y += 1.0)
        for (float x = 0.0; x < factor; x += 1.0)
            sum += texture2D(source, (corner + vec2(x, y) + 0.5) * texel);
    gl_FragColor = sum / (factor * factor);
}
)";

struct Supersampled {
    GLuint texture = 0;   // sceneScale * 1024 square: the drawn scene before averaging
    GLuint program = 0;
    int side = 0;
};
Supersampled supersampled;

// The scene drawn at sceneScale times width x height in the offscreen buffer's
// lower-left corner becomes its average at width x height in the same corner.
void averageDownScene(int width, int height)
{
    Supersampled& s = supersampled;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glActiveTexture(GL_TEXTURE0);
    if (s.texture == 0) {
        s.side = 1024 * sceneScale;
        glGenTextures(1, &s.texture);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.side, s.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        s.program = buildProgram("scene average", kAverageSource);
    }
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width * sceneScale, height * sceneScale);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glUseProgram(s.program);
    glUniform1i(glGetUniformLocation(s.program, "source"), 0);
    glUniform1f(glGetUniformLocation(s.program, "factor"), static_cast<float>(sceneScale));
    glUniform1f(glGetUniformLocation(s.program, "texel"), 1.0f / static_cast<float>(s.side));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    drawUnitSquare();
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glUseProgram(static_cast<GLuint>(previousProgram));
    glPopAttrib();
}

// Texture matrix that projects eye-space points into the light's view, in 0..1.
void setProjectiveTextureMatrix(const RenderContext& context, const ViewTriple& light)
{
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.5f);
    glScalef(0.5f, 0.5f, 0.5f);
    gluPerspective(kSceneFieldOfView, 1.0, context.zNear, context.zFar);
    lookThrough(light);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void setEyeParameters(RenderContext& context, int32_t programSlot, const ViewTriple& light)
{
    context.fetchParameter(programSlot, kCameraPosSlot, "CameraPos");
    context.setVector3Parameter(programSlot, kCameraPosSlot, context.shadowEye.x, context.shadowEye.y,
                                context.shadowEye.z);
    context.fetchParameter(programSlot, kLightPosSlot, "LightPos");
    context.setVector3Parameter(programSlot, kLightPosSlot, light.eye.x, light.eye.y, light.eye.z);
}

void resetTextureMatrix()
{
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// A scene drawn straight into its texture needs no copy afterwards. Binds the
// offscreen context's framebuffer for that texture (one of two, made on first
// use, taken over by another texture when both serve others) with the
// texture as its colour buffer; false when that cannot be done (supersampled
// scenes, mipmapped targets, or a driver that will not draw into the
// texture), and the offscreen surface stays bound.
bool drawIntoTexture(const RenderContext& context, PbufferContext& pbuffer, uint32_t texture)
{
    if (sceneScale > 1 || context.generateMipmaps || texture == 0) return false;
    int which = -1;
    for (int i = 0; i < PbufferContext::kTextureFramebuffers; ++i)
        if (pbuffer.framebufferTextures[i] == texture && pbuffer.textureFramebuffers[i] != 0) which = i;
    const bool another = which < 0;
    if (another) {
        which = pbuffer.nextTextureFramebuffer;
        pbuffer.nextTextureFramebuffer = (which + 1) % PbufferContext::kTextureFramebuffers;
        pbuffer.framebufferTextures[which] = texture;
    }
    if (pbuffer.textureFramebuffers[which] == 0) glGenFramebuffers(1, &pbuffer.textureFramebuffers[which]);
    glBindFramebuffer(GL_FRAMEBUFFER, pbuffer.textureFramebuffers[which]);
    // taken for another texture: without what its last one was lent
    if (another) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    // attached again every time: a texture made anew under an old name is another texture
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    glBindFramebuffer(GL_FRAMEBUFFER, pbuffer.pbuffer);
    return false;
}

// --- post-processing steps (offscreen context current) ---

void setPassViewAndState()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kPassFieldOfView, 1.0, kPassNear, kPassFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setPassDrawState()
{
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1.0f, 1.0f, 1.0f);
}

void lookDownOnTarget(RenderContext& context)
{
    gluLookAt(0.0, kPassEyeDistance, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    glDisable(GL_DEPTH_TEST);
    disableProfiles(context);
}

// The target's old content, shrunk slightly towards the centre.
void keepShrunkTarget(uint32_t target)
{
    glBindTexture(GL_TEXTURE_2D, target);
    drawBillboard(0.0, kKeepHalfSize, kKeepHalfSize);
}

// The source over the whole target, weighted by mix.
void blendInSource(const RenderContext& context, uint32_t source, double mix, bool plainDrawing)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(mix));
    glBindTexture(GL_TEXTURE_2D, source);
    if (plainDrawing) {
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
    }
    drawScreenQuad(context.sourceSize, 0.0, kCoverHalfSize, kCoverHalfSize);
    glDisable(GL_BLEND);
}

// Steps shared by the two program passes up to the copy of the blended target.
// A mix of 1 or more replaces the whole target with the source, so nothing of
// the cleared surface or of the old content is left to draw.
void feedbackBlend(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
                   int32_t size, double mix)
{
    makeOffscreenCurrent(pbuffer);
    glViewport(0, 0, size, size);
    const bool keepsOldContent = mix < 1.0;
    if (keepsOldContent) clearViewport();
    setPassViewAndState();
    setPassDrawState();
    lookDownOnTarget(context);
    const uint32_t target = textureName(context, targetSlot);
    if (keepsOldContent) keepShrunkTarget(target);
    blendInSource(context, textureName(context, sourceSlot), mix, false);
    copyToTexture(target, size, size);
}

// The bound program over the whole target, fed back iterations times.
void applyProgram(RenderContext& context, uint32_t target, int32_t size, int32_t iterations)
{
    for (int32_t i = 0; i < iterations; ++i) {
        drawBillboard(0.0, kCoverHalfSize, kCoverHalfSize);
        copyToTexture(target, size, size);
    }
    glEnable(GL_DEPTH_TEST);
    disableProfiles(context);
}

}  // namespace

void setSceneSupersample(int factor)
{
    sceneScale = factor < 1 ? 1 : factor;
    supersampled = Supersampled{};   // made again, in the size and the context of the next pass
}

int sceneSupersample() { return sceneScale; }

float sceneLineWidth(float width) { return width * static_cast<float>(sceneScale); }

void setSceneViewport(int32_t size)
{
    if (size <= kScreenImageHeight)
        glViewport(0, 0, size, size);
    else
        glViewport(0, 0, kScreenImageWidth, kScreenImageHeight);
}

void setSceneProjection(const RenderContext& context)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kSceneFieldOfView, 1.0, context.zNear, context.zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
}

void renderSceneToTexture(RenderContext& context, PbufferContext& pbuffer, SceneCallback scene,
                          int32_t programSlot, const ViewTriple& cameraView, const ViewTriple& lightView,
                          int32_t size, int32_t targetSlot)
{
    cullBackFaces();   // on the context current at the call
    makeOffscreenCurrent(pbuffer);
    // offscreen context current from here on
    const uint32_t target = textureName(context, targetSlot);
    const bool straightIntoTarget = drawIntoTexture(context, pbuffer, target);
    cullBackFaces();
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    setSceneViewport(size);
    GLint area[4];
    glGetIntegerv(GL_VIEWPORT, area);
    if (sceneScale > 1) glViewport(0, 0, area[2] * sceneScale, area[3] * sceneScale);

    glDisable(GL_BLEND);
    context.bindProgram(programSlot);
    context.bindProgram(programSlot + 1);
    context.enableFragmentProfile();

    cullBackFaces();
    glPushMatrix();
    clearViewport();
    setSceneProjection(context);
    lookThrough(cameraView);
    context.enableFragmentProfile();
    setProjectiveTextureMatrix(context, lightView);
    glDisable(GL_TEXTURE_2D);
    setEyeParameters(context, programSlot, lightView);

    glPushMatrix();
    if (scene) scene(context);
    glPopMatrix();

    context.disableFragmentProfile();
    glPopMatrix();
    resetTextureMatrix();
    glEnable(GL_TEXTURE_2D);

    if (straightIntoTarget) {
        glBindFramebuffer(GL_FRAMEBUFFER, pbuffer.pbuffer);
    } else {
        if (sceneScale > 1) averageDownScene(area[2], area[3]);
        if (size == kScreenImageSize)
            copyToTexture(target, kScreenImageWidth, kScreenImageHeight);
        else
            copyToTexture(target, size, size);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

void blurPass(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
              int32_t size, double mix, int32_t iterations, int32_t programSlot)
{
    feedbackBlend(context, pbuffer, sourceSlot, targetSlot, size, mix);
    bindDecal(context, programSlot, targetSlot);
    applyProgram(context, textureName(context, targetSlot), size, iterations);
}

void enhancePass(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
                 int32_t secondSlot, int32_t size, double mix, int32_t iterations, int32_t programSlot)
{
    feedbackBlend(context, pbuffer, sourceSlot, targetSlot, size, mix);
    bindDecalPair(context, programSlot, targetSlot, secondSlot);
    applyProgram(context, textureName(context, targetSlot), size, iterations);
}

void feedbackPass(RenderContext& context, PbufferContext& pbuffer, int32_t sourceSlot, int32_t targetSlot,
                  int32_t size, double mix)
{
    makeOffscreenCurrent(pbuffer);
    // offscreen context current; its clear colour stays white afterwards
    glViewport(0, 0, size, size);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    clearViewport();
    setPassViewAndState();
    resetDrawState();
    setPassDrawState();
    lookDownOnTarget(context);
    const uint32_t target = textureName(context, targetSlot);
    keepShrunkTarget(target);
    blendInSource(context, textureName(context, sourceSlot), mix, true);
    copyToTexture(target, size, size);
}

double enhancedImageScale()
{
    const double viewHalfHeight = kPassEyeDistance * std::tan(0.5 * kPassFieldOfView * std::numbers::pi / 180.0);
    const double onePass = viewHalfHeight / kCoverHalfSize;
    return onePass * onePass;
}

void copyToTexture(uint32_t textureName, int32_t width, int32_t height)
{
    const int32_t rows = width == kScreenImageWidth ? kScreenImageHeight : height;
    glBindTexture(GL_TEXTURE_2D, textureName);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, rows);
}

void clearViewport()
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void resetDrawState()
{
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_FOG);
}

void drawFilmOverlay(double, const double& amount, const double& sizeOffset, RenderContext& context)
{
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    context.bindTextureSlot(kFilmTextureSlot);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);   // additive, weighted by alpha
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(amount > 0.0 ? std::min(amount, 1.0) : 0.0));

    glLoadIdentity();
    const double jitterX = (unitRandom() - 0.5) * kFilmJitter;
    const double jitterY = (unitRandom() - 0.5) * kFilmJitter;
    gluLookAt(jitterX, jitterY, kFilmEyeDistance, jitterX, jitterY, 0.0, 0.0, 1.0, 0.0);
    const double halfSize = sizeOffset + kFilmBaseHalfSize;
    const double angle = unitRandom() * 360.0;
    drawTiledBillboard(angle, halfSize, halfSize);
    glPopMatrix();
}
