// Prints the cost of one screensaver frame (the whole figure, 800 x 600) on
// the headless GL context: run build/bench_screensaver with SDL_VIDEODRIVER=offscreen.
#include <chrono>
#include <cstdio>

#include "platform/headless_gl.h"
#include "render/gl.h"
#include "screensaver/screensaver.h"

int main()
{
    constexpr int kFrames = 60;
    HeadlessGl gl;
    if (!openHeadlessGl(screensaver::kWidth, screensaver::kHeight, gl)) return 1;
    screensaver::resizeView(screensaver::kWidth, screensaver::kHeight);
    FigureState figure;
    unsigned char pixel[4];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        figure.figureTime = 10.0 + i * 0.01;
        screensaver::renderFigure(figure);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);   // waits for the frame to finish
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("screensaver frame: %.2f ms (%d frames, 800 x 600)\n", ms / kFrames, kFrames);
    closeHeadlessGl(gl);
    return 0;
}
