// The show object. Effect is the interface the frame driver calls; ShowEffect
// draws the whole show. It is created once by the start-up and never destroyed.
//  - init: render targets, 40 textures, the effect programs and the window
//    composite program (only when fragmentProgramsOk), word lists, credits,
//    three camera paths.
//  - render: one frame (envelopes, camera-path overrides, both scene passes,
//    glow passes, composite); ends with the window's context current. With a
//    single scene copy the composite is one draw of the scene image and both
//    glow trails (within a level or two of drawing them one by one).
// Scene callbacks reach the effect through demoState.currentEffect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/camera_path.h"
#include "shell/frame_inputs.h"
#include "show/decorations.h"
#include "show/envelopes.h"

struct RenderContext;
struct PbufferContext;

// Slot plan of the show, relative to textureBase. Render targets: texScene 0,
// texBlurA 1, texBlurB 2, texMain 20. Textures: blob 11, bird frames 200..213,
// overlay pictures 300..303 ("6a", "6dota", "7a", "7dota", with alpha), the 21
// pictures 400..420. Program slots: progBlur 0, progEnhance 12, progBlurCircular 2.

class Effect {
public:
    virtual ~Effect() = default;
    virtual void setTime(double& time) = 0;
    virtual void render(double& frameDelta, PbufferContext& pbuffer, RenderContext& context,
                        FrameInputs& inputs) = 0;
    virtual void init(RenderContext& context) = 0;
};

// A timing hook for the benchmark and the tests: render calls it after each of
// its named steps (the hook may glFinish and read a clock).
using RenderStepProbe = void (*)(const char* stepName);

constexpr int32_t kMaxZoomCopies = 10;

// The zoom stack's copies and the glow trails in one draw, for one number of
// copies that lie apart: the program reads each of them once (a shader of
// the software rasteriser reads every texture it names, however a loop or a
// test would skip it). Coinciding copies are read once and counted.
struct StackProgram {
    uint32_t program = 0;   // 0: drawn copy by copy
    int32_t sceneGrey = -1, glowAGrey = -1, glowBGrey = -1;   // uniform locations
    int32_t copyMaps = -1, copyWeights = -1, glowMap = -1;
};

// The window's picture in one draw: the scene image and both glow trails.
struct CompositeProgram {
    uint32_t program = 0;   // 0: drawn copy by copy, as without fragment programs
    int32_t sceneGrey = -1, glowAGrey = -1, glowBGrey = -1;   // uniform locations
    StackProgram stacks[kMaxZoomCopies];   // [n - 1]: n copies apart
};

class ShowEffect : public Effect {
public:
    int32_t fragmentProgramsOk = 0;
    double time = 0.0;             // effect time, seconds; read by every scene as t
    int32_t textureBase = 0;
    std::vector<std::string> wordsA;
    std::vector<std::string> wordsB;
    double layerSplit = 0.0;       // envelopes computed by render every frame
    double tiltAmount = 0.0;
    double liftAmount = 0.0;
    std::string credits[9];
    CameraPath cameraPath1, cameraPath2, cameraPath3;
    FrameInputs inputs;            // copy of the frame driver's record, refreshed every frame
    int32_t texScene = 0;
    int32_t texMain = 0;
    int32_t texBlurA = 0;
    int32_t texBlurB = 0;
    int32_t progBlur = 0;
    int32_t progEnhance = 0;
    int32_t progBlurCircular = 0;
    CompositeProgram composite;    // built by init when fragment programs run
    PhotographProgram photographs; // built by init when fragment programs run
    uint32_t sheetLayerProgram = 0; // the sheet layer in depth order (see sheets.h); built with the above
    RenderStepProbe stepProbe = nullptr;   // none in the show

    void setTime(double& value) override { time = value; }
    void render(double& frameDelta, PbufferContext& pbuffer, RenderContext& context,
                FrameInputs& inputs) override;
    void init(RenderContext& context) override;

    void drawMainScene(RenderContext& context, double phase);
    void drawSecondScene(RenderContext& context);
};

void mainSceneCallback(RenderContext& context);
// The scenes' near and far planes (0.01 and 80), set on the context each frame.
void useSceneDepthRange(RenderContext& context);
// The main scene alone on the current context, at size x size, as the
// render-to-texture pass enters it (the scenes' depth range, the pass's
// viewport and projection, depth test on); for the benchmark and the tests,
// which look at it without the pass.
void drawMainSceneAlone(int size);
void secondSceneCallback(RenderContext& context);

// The camera paths as animation curves at the effect's time: inside the
// camera-path window path 1 replaces layerSplit, path 2 cz, path 3 cx and cy;
// outside it the envelopes and the mouse controls (camX, camY, camZ) stay.
CameraControls followCameraPaths(ShowEffect& effect, RenderContext& context, const FrameInputs& inputs);

