// Benchmark of the show object's render: the median and 95th-percentile cost of
// one frame over a sweep of show times, offscreen (Mesa llvmpipe on machines
// without a GPU), in total and per step (glFinish closes every step).
//
//   build/bench_render [frames [from to]]   (default 120 frames across 0..187.4 s)
//
// Runs from the generated data folder; prints its figures and exits 0.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/textures.h"
#include "platform/headless_gl.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/startup.h"
#include "show/effect.h"

namespace {

// Steps past this many get no row of their own; their time still counts in the whole-frame figure.
constexpr int kMaxSteps = 16;
// Slots go by a step's position in the frame, not by its name. The name stored on the first visit
// stays, so a row stands for one step only while render reports its steps in the same order.
const char* stepNames[kMaxSteps] = {};
std::vector<double> stepCosts[kMaxSteps];
int stepCount = 0;
int currentStep = 0;
int64_t stepStart = 0;

double secondsSince(int64_t start)
{
    return static_cast<double>(performanceCounter() - start) / static_cast<double>(performanceFrequency());
}

// Called by render after each of its steps.
void timeStep(const char* name)
{
    // GL may queue commands, so without this wait a step's cost would land in whichever later call
    // blocks.
    glFinish();
    if (currentStep < kMaxSteps) {
        if (!stepNames[currentStep]) {
            stepNames[currentStep] = name;
            stepCount = currentStep + 1;
        }
        stepCosts[currentStep].push_back(secondsSince(stepStart));
    }
    ++currentStep;
    // Restarted last, so the bookkeeping above is charged to no step, though the whole-frame time
    // includes it.
    stepStart = performanceCounter();
}

struct Figures {
    double median, p95;
};

// Takes a copy, so sorting leaves the caller's samples in frame order. Picks the nearest rank
// without interpolating: for 120 samples the median is index 60 and the 95th percentile index 113
// (0.95 * 119 + 0.5 = 113.55, cut).
Figures figuresOf(std::vector<double> costs)
{
    if (costs.empty()) return {0.0, 0.0};
    std::sort(costs.begin(), costs.end());
    auto at = [&](double q) { return costs[std::min(costs.size() - 1, static_cast<size_t>(q * (costs.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95)};
}

void startShow(HeadlessGl& gl)
{
    RenderContext& context = demoState.renderContext;
    context.windowDc = gl.window;
    demoState.pbuffer.createOffscreenBuffer();
    context.checkGraphicsCard();
    bool capable = hasFragmentPrograms(currentDriverTexts());
    loadFilmTexture(context);
    auto* effect = new ShowEffect();
    demoState.showEffect = effect;
    effect->fragmentProgramsOk = capable ? 1 : 0;
    effect->init(context);
    context.createOutlineFont();
}

}  // namespace

int main(int argc, char** argv)
{
    int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setBatchMode(true);
    if (chdir(TOLMIRE_BINARY_DIR "/data") != 0) {
        std::fprintf(stderr, "no data folder %s\n", TOLMIRE_BINARY_DIR "/data");
        return 1;
    }
    HeadlessGl gl;
    if (!openHeadlessGl(800, 600, gl)) return 1;
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    startShow(gl);
    auto* effect = static_cast<ShowEffect*>(demoState.showEffect);
    // Reserved up front so that growing a vector inside timeStep does not add to a frame's time.
    for (auto& costs : stepCosts) costs.reserve(frames);

    std::vector<double> totals;
    totals.reserve(frames);
    // The range counts only when both ends are given; a lone second argument is ignored.
    const double from = argc > 3 ? std::atof(argv[2]) : 0.0;
    const double to = argc > 3 ? std::atof(argv[3]) : 187.4;
    const double frameStep = 1.0 / 30.0;
    for (int i = 0; i < frames; ++i) {
        // Both ends are included: 120 frames over 187.4 s lie about 1.575 s apart. A single frame
        // uses from, and the max avoids dividing by zero.
        double t = from + (to - from) * i / std::max(1, frames - 1);
        double start = t - frameStep;
        effect->setTime(start);
        double delta = frameStep;
        // Finishes work left over from setTime before the clock starts.
        glFinish();
        effect->stepProbe = timeStep;
        currentStep = 0;
        int64_t frameStart = performanceCounter();
        // The first step shares the frame's start, so the clear below is charged to it.
        stepStart = frameStart;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBlendFunc(GL_ONE, GL_ONE);
        effect->render(delta, demoState.pbuffer, demoState.renderContext, demoState.inputs);
        glFinish();
        totals.push_back(secondsSince(frameStart));
    }

    Figures total = figuresOf(totals);
    std::printf("render, %d frames over %.1f..%.1f s, 800 x 600, fragment programs %s\n", frames, from, to,
                effect->fragmentProgramsOk ? "on" : "off");
    std::printf("  %-22s median %7.2f ms   95th percentile %7.2f ms\n", "whole frame", total.median * 1e3,
                total.p95 * 1e3);
    for (int s = 0; s < stepCount; ++s) {
        Figures f = figuresOf(stepCosts[s]);
        std::printf("  %-22s median %7.2f ms   95th percentile %7.2f ms\n", stepNames[s], f.median * 1e3,
                    f.p95 * 1e3);
    }
    closeHeadlessGl(gl);
    return 0;
}
