// Cost of one main-scene frame (the 512 x 512 picture that becomes texMain) at
// a few show times, on a headless GL context. With the generated data present
// (<build>/data) the effect is initialised so textures, dust and birds are real.
//   bench_main_scene              prints milliseconds per frame
//   bench_main_scene --png DIR    also writes DIR/main_scene_<t>.png
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "assets/textures.h"
#include "platform/headless_gl.h"
#include "platform/png_writer.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "show/effect.h"
#include "show/envelopes.h"

namespace {

constexpr int kSize = 512;
constexpr int kTimedFrames = 20;
const double kTimes[] = {10, 30, 60, 100, 120, 140, 160};

// The envelopes render computes before the scene pass.
void setEnvelopes(ShowEffect& effect, double t)
{
    effect.time = t;
    const Envelopes e = envelopes(t);
    effect.layerSplit = e.layerSplit;
    effect.tiltAmount = e.tiltAmount;
    effect.liftAmount = e.liftAmount;
    double scratch = 0;
    demoState.renderContext.evaluateCameraPath(effect.cameraPath1, t, &scratch, &effect.layerSplit,
                                               &effect.layerSplit);
}

// CPU time of the whole process (the GL rasteriser's threads included): on a
// machine shared with other jobs this tells more than the wall clock.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void drawFrame(ShowEffect& effect, double t)
{
    setEnvelopes(effect, t);
    drawMainSceneAlone(kSize);
}

bool writePng(const std::string& path)
{
    std::string error;
    return writeFramebufferPng(path.c_str(), kSize, kSize, error);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pngFolder;
    if (argc == 3 && std::strcmp(argv[1], "--png") == 0) pngFolder = argv[2];
    HeadlessGl gl;
    if (!openHeadlessGl(kSize, kSize, gl)) return 1;

    static ShowEffect effect;
    const std::string data = std::string(TOLMIRE_BINARY_DIR) + "/data";
    const bool withData = access((data + "/textures/blob41b.jpg").c_str(), R_OK) == 0 && chdir(data.c_str()) == 0;
    effect.fragmentProgramsOk = 1;
    if (withData) {
        loadFilmTexture(demoState.renderContext);
        effect.init(demoState.renderContext);
        demoState.renderContext.createOutlineFont();
    }
    demoState.currentEffect = &effect;
    std::printf("main scene, %d x %d, %s\n", kSize, kSize, withData ? "generated data" : "no data (untextured)");

    for (double t : kTimes) {
        drawFrame(effect, t);   // warm-up
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuMs();
        for (int i = 0; i < kTimedFrames; ++i) drawFrame(effect, t + i / 60.0);
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpuMs = processCpuMs() - cpuStart;
        std::printf("t = %5.1f s: %6.2f ms per frame (wall), %6.2f ms CPU (all threads)\n", t, ms / kTimedFrames,
                    cpuMs / kTimedFrames);
        if (!pngFolder.empty()) {
            drawFrame(effect, t);
            const std::string path = pngFolder + "/main_scene_" + std::to_string(static_cast<int>(t)) + ".png";
            if (!writePng(path)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
    }
    closeHeadlessGl(gl);
    return 0;
}
