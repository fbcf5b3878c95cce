// ShowEffect: initialisation (slot plan, textures, programs, words, credits,
// camera paths) and the per-frame render with its composite.
#include "show/effect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "render/gl.h"
#include "render/passes.h"
#include "render/programs.h"
#include "render/quads.h"
#include "render/render_context.h"
#include "shell/demo_state.h"
#include "show/sheets.h"

namespace {

// ---------------------------------------------------------------- init ----

constexpr int32_t kSlotBlob = 11;
constexpr int32_t kSlotBirds = 200;
constexpr int32_t kBirdFrameCount = 14;
constexpr int32_t kSlotOverlays = 300;
constexpr int32_t kSlotPictures = 400;
constexpr int32_t kPictures = 21;
// The pictures lie on small folded quads of the 512 x 512 main scene (a
// quarter of a sheet's side or less); from 256 x 256 files they are kept at
// 128 x 128, which looks the same and reads faster.
constexpr int32_t kPictureDrawnSide = 128;

const char* const kPictureFiles[kPictures] = {
    "textures/1-1.jpg", "textures/1-2.jpg", "textures/1-3.jpg", "textures/2-1.jpg", "textures/2-2.jpg",
    "textures/2-3.jpg", "textures/3-1.jpg", "textures/3-2.jpg", "textures/3-3.jpg", "textures/4-1.jpg",
    "textures/4-2.jpg", "textures/4-3.jpg", "textures/5-1.jpg", "textures/5-2.jpg", "textures/5-3.jpg",
    "textures/6-1.jpg", "textures/6-2.jpg", "textures/6-3.jpg", "textures/7-1.jpg", "textures/7-2.jpg",
    "textures/7-3.jpg"};

// A forward-and-back wing cycle: frames 1..6 are loaded a second time on the way back.
const char* const kBirdFiles[kBirdFrameCount] = {
    "textures/bird0.jpg", "textures/bird1.jpg", "textures/bird2.jpg", "textures/bird3.jpg",
    "textures/bird4.jpg", "textures/bird5.jpg", "textures/bird6.jpg", "textures/bird7.jpg",
    "textures/bird6.jpg", "textures/bird5.jpg", "textures/bird4.jpg", "textures/bird3.jpg",
    "textures/bird2.jpg", "textures/bird1.jpg"};

const char* const kOverlayFiles[4] = {"textures/6a.jpg", "textures/6dota.jpg", "textures/7a.jpg",
                                      "textures/7dota.jpg"};

const char* const kCredits[9] = {"Code",     "Telko", " ", "Music", "Pelmar", " ", "Graphics",
                                 "Quarendel", "Lunmark 2006"};

constexpr int32_t kGlowTargetSize = 128;
constexpr int32_t kSceneTargetSize = 1024;
constexpr int32_t kMainTargetSize = 512;
constexpr int32_t kSlowCardClass = 5200;

void planSlots(ShowEffect& effect)
{
    int32_t base = effect.textureBase;
    effect.texScene = base + 0;
    effect.texBlurA = base + 1;
    effect.texBlurB = base + 2;
    effect.texMain = base + 20;
    effect.progBlur = base + 0;
    effect.progEnhance = base + 12;
    effect.progBlurCircular = base + 2;
}

// The window context is current; createRenderTarget leaves the new texture bound.
void createClampedTarget(RenderContext& context, int32_t slot, int32_t size)
{
    context.createRenderTarget(slot, size, size);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void createRenderTargets(ShowEffect& effect, RenderContext& context)
{
    createClampedTarget(context, effect.texBlurA, kGlowTargetSize);
    createClampedTarget(context, effect.texBlurB, kGlowTargetSize);
    createClampedTarget(context, effect.texScene, kSceneTargetSize);
    context.createRenderTarget(effect.texMain, kMainTargetSize, kMainTargetSize);   // repeats at its edges
}

void loadTextures(const ShowEffect& effect, RenderContext& context)
{
    int32_t base = effect.textureBase;
    context.loadJpegTexture("textures/blob41b.jpg", base + kSlotBlob);
    for (int32_t i = 0; i < kPictures; ++i)
        context.loadJpegTextureForDrawnSize(kPictureFiles[i], base + kSlotPictures + i, kPictureDrawnSide);
    for (int32_t i = 0; i < kBirdFrameCount; ++i) context.loadJpegTexture(kBirdFiles[i], base + kSlotBirds + i);
    // Each overlay picture is its own alpha image: alpha follows its brightness.
    for (int32_t i = 0; i < 4; ++i)
        context.loadJpegTextureWithAlpha(kOverlayFiles[i], kOverlayFiles[i], base + kSlotOverlays + i);
}

void loadEffectPrograms(const ShowEffect& effect, RenderContext& context)
{
    if (!effect.fragmentProgramsOk) return;
    loadProgram(context, "cgeffects/fragment_Blur256", effect.progBlur);
    loadProgram(context,
                context.gpuClass == kSlowCardClass ? "cgeffects/fragment_Enhance5200" : "cgeffects/fragment_Enhance2",
                effect.progEnhance);
    loadProgram(context, "cgeffects/fragment_Blur_circular", effect.progBlurCircular);
}

// The scene image and the two glow trails, each times its brightness, summed
// in one draw. Each product is rounded to a level of the 8-bit window before
// the sum, as the separate additive draws round them, and a brightness is
// limited to 1 as a vertex colour is; the picture then differs from theirs by
// at most a level or two on a few pixels.
const char* const kCompositeSource = R"(#version 120
uniform sampler2D scene;
uniform sampler2D glowA;
uniform sampler2D glowB;
uniform float sceneGrey;
uniform float glowAGrey;
uniform float glowBGrey;

vec4 level(vec4 c) { return floor(c * 255.0 + 0.5) / 255.0; }

void main()
{
    gl_FragColor = level(texture2D(scene, gl_TexCoord[0].st) * clamp(sceneGrey, 0.0, 1.0))
                 + level(texture2D(glowA, gl_TexCoord[1].st) * clamp(glowAGrey, 0.0, 1.0))
                 + level(texture2D(glowB, gl_TexCoord[1].st) * clamp(glowBGrey, 0.0, 1.0));
}
)";

// The same sum for a zoom stack of COPIES copies that lie apart (the number is
// put in front of the source). Each copy and the glow trails cover a
// rectangle of the window; a copy's map takes a window pixel to the place the
// copy's textured square reads for it (x and y scale, then offset), and a
// pixel whose centre lies outside the copy's image reads nothing from it. A
// copy's weight counts the copies that coincide with it: each would add the
// same rounded level. The window limits the sum to white as the adding draws do.
const char* const kStackSource = R"(
uniform sampler2D scene;
uniform sampler2D glowA;
uniform sampler2D glowB;
uniform float sceneGrey;
uniform float glowAGrey;
uniform float glowBGrey;
uniform vec4 copyMaps[COPIES];
uniform float copyWeights[COPIES];
uniform vec4 glowMap;

const vec2 sceneImage = vec2(800.0 / 1024.0, 600.0 / 1024.0);

vec4 level(vec4 c) { return floor(c * 255.0 + 0.5) / 255.0; }

bool within(vec2 uv, vec2 extent) { return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThan(uv, extent)); }

void main()
{
    vec2 p = gl_FragCoord.xy;
    float grey = clamp(sceneGrey, 0.0, 1.0);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < COPIES; ++i) {
        vec2 uv = p * copyMaps[i].xy + copyMaps[i].zw;
        if (within(uv, sceneImage)) sum += copyWeights[i] * level(texture2D(scene, uv) * grey);
    }
    vec2 g = p * glowMap.xy + glowMap.zw;
    if (within(g, vec2(1.0)))
        sum += level(texture2D(glowA, g) * clamp(glowAGrey, 0.0, 1.0)) +
               level(texture2D(glowB, g) * clamp(glowBGrey, 0.0, 1.0));
    gl_FragColor = sum;
}
)";

constexpr int kCompositeGlowAUnit = 1;
constexpr int kCompositeGlowBUnit = 2;

// A composite program's textures on their units, and where its three brightnesses go.
void findSceneAndGlows(GLuint program, int32_t& sceneGrey, int32_t& glowAGrey, int32_t& glowBGrey)
{
    glProgramUniform1i(program, glGetUniformLocation(program, "scene"), 0);
    glProgramUniform1i(program, glGetUniformLocation(program, "glowA"), kCompositeGlowAUnit);
    glProgramUniform1i(program, glGetUniformLocation(program, "glowB"), kCompositeGlowBUnit);
    sceneGrey = glGetUniformLocation(program, "sceneGrey");
    glowAGrey = glGetUniformLocation(program, "glowAGrey");
    glowBGrey = glGetUniformLocation(program, "glowBGrey");
}

StackProgram buildStack(int copies)
{
    StackProgram stack;
    const std::string source = "#version 120\n#define COPIES " + std::to_string(copies) + "\n" + kStackSource;
    const std::string name = "the window composite of a zoom stack of " + std::to_string(copies);
    stack.program = buildProgram(name.c_str(), source.c_str());
    const GLuint program = stack.program;
    if (program == 0) return stack;
    findSceneAndGlows(program, stack.sceneGrey, stack.glowAGrey, stack.glowBGrey);
    stack.copyMaps = glGetUniformLocation(program, "copyMaps");
    stack.copyWeights = glGetUniformLocation(program, "copyWeights");
    stack.glowMap = glGetUniformLocation(program, "glowMap");
    return stack;
}

CompositeProgram buildComposite()
{
    CompositeProgram composite;
    composite.program = buildProgram("the window composite", kCompositeSource);
    if (composite.program == 0) return composite;
    findSceneAndGlows(composite.program, composite.sceneGrey, composite.glowAGrey, composite.glowBGrey);

    // all or none: the stack is drawn in one draw whatever number of its copies lie apart
    bool all = true;
    for (int copies = 1; copies <= kMaxZoomCopies; ++copies) {
        composite.stacks[copies - 1] = buildStack(copies);
        all = all && composite.stacks[copies - 1].program != 0;
    }
    if (!all) {
        for (StackProgram& stack : composite.stacks) {
            if (stack.program != 0) glDeleteProgram(stack.program);
            stack = StackProgram{};
        }
    }
    return composite;
}

void setWordLists(ShowEffect& effect)
{
    effect.wordsA = {"Prison", "Monastery", "Prisoner", "Monk", "Cloister", "Cave", "Tolmire"};
    effect.wordsB = {"Free", "Release", "Escape", "Wake"};
}

// The window of the last file read ("try3.rcc") serves all three paths.
void loadCameraPaths(ShowEffect& effect, RenderContext& context)
{
    context.loadCameraPath(effect.cameraPath1, "try1.rcc");
    context.loadCameraPath(effect.cameraPath2, "try2.rcc");
    context.loadCameraPath(effect.cameraPath3, "try3.rcc");
}

// --------------------------------------------------------------- render ----

constexpr int32_t kMainSceneSize = 512;
constexpr int32_t kSecondSceneSize = 800;   // an 800 x 600 image in the lower-left of texScene
constexpr int32_t kGlowSize = 128;
constexpr int32_t kWholeTexture = 512;      // sourceSize code: the image fills its texture
constexpr int32_t kWindowImage = 800;       // sourceSize code: an 800 x 600 image in a 1024 texture
constexpr int32_t kPlainSceneProgram = 0;
constexpr double kNoTurn = 0.0;
constexpr double kFullWindow = 1.3;         // half-size of a square that fills the window view
constexpr double kCoverEverything = 10.0;   // half-size of the fade squares
constexpr double kGrainSizeOffset = 0.18;
constexpr float kScreenImageU = 800.0f / 1024.0f;   // an 800 x 600 image in a 1024 x 1024 texture
constexpr float kScreenImageV = 600.0f / 1024.0f;

void setGrey(double c)
{
    float f = static_cast<float>(c);
    glColor3f(f, f, f);
}

void additiveBlending()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}

// Window context current.
void beginFrame(ShowEffect& effect, const FrameInputs& frameInputs)
{
    effect.inputs = frameInputs;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
}

void advanceTime(ShowEffect& effect, double frameDelta, RenderContext& context)
{
    effect.time += frameDelta;
    demoState.currentEffect = &effect;
    useSceneDepthRange(context);
}

void applyEnvelopes(ShowEffect& effect)
{
    Envelopes e = envelopes(effect.time);
    effect.layerSplit = e.layerSplit;
    effect.tiltAmount = e.tiltAmount;
    effect.liftAmount = e.liftAmount;
}

// Back on the window, cleared, with the frame's matrix pushed (popped after the glow layers).
void clearWindow(RenderContext& context, PbufferContext& pbuffer)
{
    context.activateWindowView(pbuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
}

// The light circles with the mouse's camX and rises with camY.
void setLightView(RenderContext& context, const FrameInputs& frameInputs, double t)
{
    context.setShadowView(std::sin(t) * frameInputs.camX, 10.0 - 10.0 * frameInputs.camY,
                          std::cos(t) * frameInputs.camX, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void setEnhanceControls(const ShowEffect& effect, RenderContext& context, const CameraControls& controls)
{
    if (!effect.fragmentProgramsOk) return;
    EnhanceUniforms u = enhanceUniforms(controls);
    setFloatParameter(context, effect.progEnhance, "alpha", u.alpha);
    setFloatParameter(context, effect.progEnhance, "alpha2", u.alpha2);
    setFloatParameter(context, effect.progEnhance, "alpha3", u.alpha3);
    setFloatParameter(context, effect.progEnhance, "alpha4", u.alpha4);
}

ViewTriple shadowView(const RenderContext& context)
{
    return ViewTriple{context.shadowEye, context.shadowCenter, context.shadowUp};
}

// The main scene into texMain (offscreen context current afterwards). The
// Enhance program mixes in last frame's circular glow as the second scene
// draws texMain.
void drawMainScenePass(const ShowEffect& effect, RenderContext& context, PbufferContext& pbuffer)
{
    ViewTriple view = shadowView(context);
    renderSceneToTexture(context, pbuffer, mainSceneCallback, kPlainSceneProgram, view, view, kMainSceneSize,
                         effect.texMain);
    context.sourceSize = kWholeTexture;
}

// The second scene into the lower-left 800 x 600 of texScene.
void drawSecondScenePass(const ShowEffect& effect, RenderContext& context, PbufferContext& pbuffer)
{
    ViewTriple view = shadowView(context);
    renderSceneToTexture(context, pbuffer, secondSceneCallback, kPlainSceneProgram, view, view, kSecondSceneSize,
                         effect.texScene);
}

// The glow trails, offscreen. With fragment programs: texScene
// blurred into texBlurA, that blurred circularly into texBlurB. Without: a plain
// feedback blend of the whole of texScene into texBlurA.
void runGlowPasses(const ShowEffect& effect, RenderContext& context, PbufferContext& pbuffer)
{
    context.sourceSize = kWindowImage;
    if (effect.fragmentProgramsOk)
        blurPass(context, pbuffer, effect.texScene, effect.texBlurA, kGlowSize, 0.9, 2, effect.progBlur);
    context.sourceSize = kWholeTexture;
    if (effect.fragmentProgramsOk)
        blurPass(context, pbuffer, effect.texBlurA, effect.texBlurB, kGlowSize, 0.8, 3, effect.progBlurCircular);
    context.sourceSize = kWholeTexture;
    if (!effect.fragmentProgramsOk)
        feedbackPass(context, pbuffer, effect.texScene, effect.texBlurA, kGlowSize, 0.6);
}

// Window context current again, seen from 1.675 units so that a square
// of half-size 1.3 fills the 75-degree view.
void returnToWindow(RenderContext& context, PbufferContext& pbuffer)
{
    context.activateWindowView(pbuffer);
    disableProfiles(context);
    gluLookAt(1.675, 0.03833, 0.0, 0.0, 0.03833, 0.0, 0.0, 1.0, 0.0);
}

// The scene image, and near the end up to ten fanned-out, shaking copies.
// The first copy uses the blending state the frame began with; later copies add.
// Copy i of the stack shakes from the third on: two draws and a small move.
void shakeCopy(int32_t i, const FrameValues& v, double t)
{
    if (i < kFirstShakingCopy) return;
    double u1 = unitRandom();
    double u2 = unitRandom();
    glTranslatef(static_cast<float>(std::sin((3.0 * u2 + 1.0) * t) * v.jitter * 0.04),
                 static_cast<float>(std::sin((3.0 * u1 + 1.0) * t) * v.jitter * 0.04), 0.0f);
}

void drawZoomStack(const ShowEffect& effect, RenderContext& context, const FrameValues& v)
{
    double t = effect.time;
    context.bindTextureSlot(effect.texScene);
    glEnable(GL_TEXTURE_2D);
    setGrey(zoomCopyBrightness(t, v.copies, effect.fragmentProgramsOk != 0));
    for (int32_t i = 0; i < v.copies; ++i) {
        glPushMatrix();
        shakeCopy(i, v, t);
        double s = zoomCopyHalfSize(i, v.copies, v.spread);
        drawScreenQuad(kWindowImage, kNoTurn, s, s);
        glPopMatrix();
        additiveBlending();
    }
}

// Without fragment programs: nine slightly shifted, growing copies
// of the feedback glow (half-sizes 1.3 x 0.97 .. 1.3 x 1.05), added.
void drawFallbackGlow(const ShowEffect& effect)
{
    if (effect.fragmentProgramsOk) return;
    setGrey(0.05);
    double v = 0.96;
    for (int gy = -1; gy <= 1; ++gy) {
        for (int gx = -1; gx <= 1; ++gx) {
            v += 0.01;
            double s = kFullWindow * v;
            glPushMatrix();
            glTranslatef(0.02f * gx, 0.02f * gy, 0.0f);
            drawScreenQuad(kWindowImage, kNoTurn, s, s);
            glPopMatrix();
        }
    }
}

// The two glow trails added full-window, pulsing every 2 s.
void drawGlowLayer(const ShowEffect& effect, RenderContext& context, int32_t slot, double brightness)
{
    additiveBlending();
    context.bindTextureSlot(slot);
    glPushMatrix();
    setGrey(brightness);
    if (effect.fragmentProgramsOk) drawBillboard(kNoTurn, kFullWindow, kFullWindow);
    glPopMatrix();
}

// The scene image on unit 0 (left active), the glow trails on their units,
// and blending off: the composite programs' sum is the picture.
void bindCompositeTextures(const ShowEffect& effect, RenderContext& context)
{
    glActiveTexture(GL_TEXTURE0 + kCompositeGlowBUnit);
    context.bindTextureSlot(effect.texBlurB);
    glActiveTexture(GL_TEXTURE0 + kCompositeGlowAUnit);
    context.bindTextureSlot(effect.texBlurA);
    glActiveTexture(GL_TEXTURE0);
    context.bindTextureSlot(effect.texScene);
    glDisable(GL_BLEND);
}

// With a single scene copy and the glow trails on: the scene image and both
// trails in one draw over the cleared window (the sum is the picture, so it
// is opaque). Leaves unit 0 active, additive blending and no program on.
bool drawCompositeInOneDraw(const ShowEffect& effect, RenderContext& context, const FrameValues& v)
{
    const CompositeProgram& composite = effect.composite;
    if (composite.program == 0 || v.copies != 1) return false;
    const double t = effect.time;
    glUseProgram(composite.program);
    glUniform1f(composite.sceneGrey, static_cast<float>(zoomCopyBrightness(t, 1, true)));
    glUniform1f(composite.glowAGrey, static_cast<float>(glowLayerABrightness(t)));
    glUniform1f(composite.glowBGrey, static_cast<float>(glowLayerBBrightness(t)));
    bindCompositeTextures(effect, context);
    glPushMatrix();
    drawScreenQuadWithWholeTexture(kFullWindow, kFullWindow);
    glPopMatrix();
    glUseProgram(0);
    additiveBlending();
    return true;
}

// The map from window pixels to the texture place a facing square of
// half-size `halfSize` with texture extent (u, v) reads, under the current matrices.
void squareMap(double halfSize, float u, float v, float map[4])
{
    const WindowRect r = facingSquareRect(halfSize, halfSize);
    map[0] = u / (r.x1 - r.x0);
    map[1] = v / (r.y1 - r.y0);
    map[2] = -r.x0 * map[0];
    map[3] = -r.y0 * map[1];
}

// Where the zoom stack's copies lie: each copy's square as drawZoomStack
// places it (taking the same draws from the shared generator). Copies that
// coincide (once the stack has settled, all of them) are kept once, with
// their count as weight. Returns the number of places kept.
int zoomStackMaps(const ShowEffect& effect, const FrameValues& v, float maps[][4], float weights[])
{
    const double t = effect.time;
    int kept = 0;
    for (int32_t i = 0; i < v.copies; ++i) {
        float map[4];
        glPushMatrix();
        shakeCopy(i, v, t);
        squareMap(zoomCopyHalfSize(i, v.copies, v.spread), kScreenImageU, kScreenImageV, map);
        glPopMatrix();
        int same = 0;
        while (same < kept && !std::equal(map, map + 4, maps[same])) ++same;
        if (same == kept) {
            std::copy(map, map + 4, maps[kept]);
            weights[kept++] = 0.0f;
        }
        weights[same] += 1.0f;
    }
    return kept;
}

// The software rasteriser compiles a program for the state it is drawn with
// when it is first drawn, which takes a frame's time or more. Each stack
// program is drawn once, into one pixel of the window with the composite's
// textures and state, before the show starts, so that the last seconds of
// the show do not wait for the compiler. The window's context is current.
void warmStackPrograms(const ShowEffect& effect, RenderContext& context)
{
    if (effect.composite.stacks[0].program == 0) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, 1, 1);
    bindCompositeTextures(effect, context);
    for (const StackProgram& stack : effect.composite.stacks) {
        glUseProgram(stack.program);
        drawUnitSquare();
    }
    glUseProgram(0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glActiveTexture(GL_TEXTURE0);
}

// With several scene copies and the glow trails on: the zoom stack and both
// trails in one draw over the whole window, each layer rounded to a window
// level as its own adding draw would be. Leaves unit 0 active, additive
// blending and no program on.
bool drawZoomStackInOneDraw(const ShowEffect& effect, RenderContext& context, const FrameValues& v)
{
    if (v.copies < 2 || v.copies > kMaxZoomCopies || effect.composite.stacks[0].program == 0) return false;
    const double t = effect.time;
    float maps[kMaxZoomCopies][4];
    float weights[kMaxZoomCopies];
    const int apart = zoomStackMaps(effect, v, maps, weights);
    const StackProgram& stack = effect.composite.stacks[apart - 1];
    float glow[4];
    squareMap(kFullWindow, 1.0f, 1.0f, glow);
    glUseProgram(stack.program);
    glUniform1f(stack.sceneGrey, static_cast<float>(zoomCopyBrightness(t, v.copies, true)));
    glUniform1f(stack.glowAGrey, static_cast<float>(glowLayerABrightness(t)));
    glUniform1f(stack.glowBGrey, static_cast<float>(glowLayerBBrightness(t)));
    glUniform4fv(stack.copyMaps, apart, &maps[0][0]);
    glUniform1fv(stack.copyWeights, apart, weights);
    glUniform4fv(stack.glowMap, 1, glow);
    bindCompositeTextures(effect, context);
    glPushMatrix();
    drawBillboard(kNoTurn, kCoverEverything, kCoverEverything);   // every pixel of the window
    glPopMatrix();
    glUseProgram(0);
    additiveBlending();
    return true;
}

// Grain that jumps every frame (seeded from the time), strongest on the pulses.
void drawFilmGrain(const ShowEffect& effect, RenderContext& context, const FrameValues& v)
{
    double t = effect.time;
    seedRandom(grainSeed(t));
    if (filmGrainVisible(t)) drawFilmOverlay(t, v.grain, kGrainSizeOffset, context);
}

// A black square over the whole window, seen from 2 units away.
void beginCoverSquare()
{
    resetDrawState();
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void endCoverSquare()
{
    drawBillboard(kNoTurn, kCoverEverything, kCoverEverything);
    glPopMatrix();
}

// Black until 1 s, clear by 5 s.
void drawFadeIn(double t)
{
    if (!fadeInVisible(t)) return;
    beginCoverSquare();
    glColor4f(0.0f, 0.0f, 0.0f, static_cast<float>(fadeInAlpha(t)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    endCoverSquare();
}

// The last 0.3 s before the end of the show are black.
void drawBlackOut(double t)
{
    if (!blackOutVisible(t)) return;
    beginCoverSquare();
    glColor3f(0.0f, 0.0f, 0.0f);
    glDisable(GL_BLEND);
    endCoverSquare();
}

// Restores the window context's state; that context is current.
void endFrame()
{
    glPopAttrib();
    glFlush();
}

}  // namespace

void useSceneDepthRange(RenderContext& context)
{
    constexpr double kSceneNear = 0.01;
    constexpr double kSceneFar = 80.0;
    context.zNear = kSceneNear;
    context.zFar = kSceneFar;
}

void ShowEffect::init(RenderContext& context)
{
    time = 0.0;
    textureBase = 0;
    for (int i = 0; i < 9; ++i) credits[i] = kCredits[i];
    planSlots(*this);
    createRenderTargets(*this, context);
    loadTextures(*this, context);
    loadEffectPrograms(*this, context);
    if (fragmentProgramsOk) composite = buildComposite();
    warmStackPrograms(*this, context);
    if (fragmentProgramsOk) photographs = buildPhotographProgram();
    if (fragmentProgramsOk) sheetLayerProgram = buildSheetLayerProgram();
    setWordLists(*this);
    loadCameraPaths(*this, context);
}

CameraControls followCameraPaths(ShowEffect& effect, RenderContext& context, const FrameInputs& inputs)
{
    CameraControls c{inputs.camX, inputs.camY, inputs.camZ};
    double scratch = 0.0;   // the paths' first component (their own time) is dropped
    double t = effect.time;
    context.evaluateCameraPath(effect.cameraPath1, t, &scratch, &effect.layerSplit, &effect.layerSplit);
    context.evaluateCameraPath(effect.cameraPath2, t, &scratch, &c.cz, &c.cz);
    context.evaluateCameraPath(effect.cameraPath3, t, &scratch, &c.cx, &c.cy);
    return c;
}

// Called by the frame driver with the window's context current; returns with it current.
void ShowEffect::render(double& frameDelta, PbufferContext& pbuffer, RenderContext& context,
                        FrameInputs& frameInputs)
{
    const auto probe = [this](const char* step) { if (stepProbe) stepProbe(step); };
    beginFrame(*this, frameInputs);
    advanceTime(*this, frameDelta, context);
    applyEnvelopes(*this);
    FrameValues values = frameValues(time);
    CameraControls controls = followCameraPaths(*this, context, frameInputs);
    clearWindow(context, pbuffer);
    setLightView(context, frameInputs, time);
    setEnhanceControls(*this, context, controls);
    probe("set-up");

    drawMainScenePass(*this, context, pbuffer);
    probe("main scene + enhance");
    drawSecondScenePass(*this, context, pbuffer);
    probe("second scene");
    runGlowPasses(*this, context, pbuffer);
    probe("glow passes");

    returnToWindow(context, pbuffer);
    if (drawCompositeInOneDraw(*this, context, values) || drawZoomStackInOneDraw(*this, context, values)) {
        probe("zoom stack");
    } else {
        drawZoomStack(*this, context, values);
        probe("zoom stack");
        glEnable(GL_BLEND);
        context.bindTextureSlot(texBlurA);
        drawFallbackGlow(*this);
        drawGlowLayer(*this, context, texBlurA, glowLayerABrightness(time));
        drawGlowLayer(*this, context, texBlurB, glowLayerBBrightness(time));
    }
    glPopMatrix();   // the frame's matrix, pushed when the window was cleared
    probe("glow layers");
    drawFilmGrain(*this, context, values);
    glDisable(GL_TEXTURE_2D);
    drawFadeIn(time);
    drawBlackOut(time);
    endFrame();
    probe("grain + fades");
}
