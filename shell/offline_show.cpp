/*
 * Draws frames of the show into a hidden GL context at the show times a caller asks for and hands
 * them back as pixels. openOfflineShow comes first: it makes the context, refuses a supersample
 * factor this GL cannot hold, then sets up the show in the global demoState and opens the track.
 * Each renderShowFrame moves demoState on to the wanted time and draws; readShowFrame then copies
 * the picture out, or finishShowFrame waits for it. The state is global and advanced by
 * differences, so frames must be asked for in the order of their times.
 */
#include "shell/offline_show.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/data_location.h"
#include "assets/textures.h"
#include "platform/platform.h"
#include "render/gl.h"
#include "render/passes.h"
#include "shell/demo_state.h"
#include "shell/startup.h"
#include "shell/window_common.h"
#include "show/effect.h"
#include "timing/frame_driver.h"

const char* const kOfflineMusicFile = "music//[pELMAR] Tolmire.ogg";   // the file the player plays

namespace {
constexpr int kNoDepthBuffer = 0;   // the show's window draws nothing depth-tested
constexpr int kOffscreenSide = 1024;   // the offscreen buffer's side at --supersample 1

// The start-up without the music and the swap interval: offscreen buffer, card
// checks, film texture, the show object, the outline font. Window context current.
void startShowObjects(OfflineShow& show)
{
    RenderContext& context = demoState.renderContext;
    demoState.window = demoState.deviceContext = show.gl.window;
    demoState.renderingContext = show.gl.context;
    context.windowDc = show.gl.window;
    demoState.musicEnabled = false;
    demoState.pbuffer.createOffscreenBuffer();
    context.checkGraphicsCard();
    const bool capable = checkFragmentPrograms(currentDriverTexts());
    demoState.captureText.clear();
    context.textureBase = 0;
    loadFilmTexture(context);
    auto* effect = new ShowEffect();   // lives until the process ends, as in the show
    demoState.showEffect = effect;
    effect->fragmentProgramsOk = capable ? 1 : 0;
    effect->init(context);
    context.createOutlineFont();
    // The first renderShowFrame measures its step from this zero: a first frame at 2.0 gets a
    // frameDelta of 2.0.
    demoState.showTime = 0.0;
    demoState.frameCount = 0;
}

void loadSoundTrack(OfflineShow& show)
{
    show.track.reset(openTrackSpectrum(dataPath(kOfflineMusicFile).c_str()));
    if (!show.track)
        std::fprintf(stderr, "%s: warning: no sound track '%s'; the show runs with a silent spectrum\n",
                     programName().c_str(), kOfflineMusicFile);
}

void copySpectrumAt(const OfflineShow& show, double showTime, float* spectrum)
{
    if (!show.track) {
        std::fill(spectrum, spectrum + spectrumSize, 0.0f);
        return;
    }
    // Rounds down to the sample already reached: at 44100 samples a second, time 0.5 gives sample
    // 22050.
    const auto sample = static_cast<int64_t>(std::floor(showTime * trackSpectrumRate(*show.track)));
    trackSpectrumAt(*show.track, sample, spectrum);
}
}

bool openOfflineShow(OfflineShow& show, int width, int height, std::string& error, int supersample)
{
    setBatchMode(true);   // start-up warnings go to stderr; nothing waits for a click
    if (!openHeadlessGl(width, height, show.gl, kNoDepthBuffer)) {
        error = "no OpenGL context for offline rendering (try SDL_VIDEODRIVER=offscreen)";
        return false;
    }
    GLint largestBuffer = 0, largestTexture = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largestBuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    const int side = kOffscreenSide * supersample;
    // A factor of 4 means 4096 a side, which must fit both limits. The limits can be read only
    // with a context, so a refusal has to close the one just opened.
    if (side > largestBuffer || side > largestTexture) {
        error = "--supersample " + std::to_string(supersample) + " needs " + std::to_string(side) + " x " +
                std::to_string(side) + " offscreen pictures; this OpenGL makes at most " +
                std::to_string(std::min(largestBuffer, largestTexture));
        closeHeadlessGl(show.gl);
        return false;
    }
    show.width = width;
    show.height = height;
    show.area = pictureArea(width, height);
    // Three bytes a pixel, so 800 x 600 takes 1,440,000; the cast makes the whole product size_t.
    show.bottomUp.resize(static_cast<size_t>(width) * height * 3);
    show.topDown.resize(show.bottomUp.size());
    setInitialDrawState();
    setSceneSupersample(supersample);   // before the offscreen buffer is made
    startShowObjects(show);
    loadSoundTrack(show);
    return true;
}

void renderShowFrame(OfflineShow& show, double showTime)
{
    DemoState& state = demoState;
    state.frameDelta = showTime - state.showTime;
    state.frameCount += 1;
    // Runs while showTime still holds the previous frame's time and frameDelta already the new
    // step; the spectrum below is read after the time has moved on.
    updateFreeCamera(state, show.cursorX, show.cursorY);
    state.showTime += state.frameDelta;
    copySpectrumAt(show, state.showTime, state.inputs.spectrum);
    // window context current: the picture area, then the frame as the driver draws it
    glViewport(show.area.x, show.area.y, show.area.width, show.area.height);
    // The viewport does not limit glClear, so the black bars are cleared along with the picture.
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ONE);
    state.showEffect->render(state.frameDelta, state.pbuffer, state.renderContext, state.inputs);
}

const uint8_t* readShowFrame(OfflineShow& show)
{
    const size_t row = static_cast<size_t>(show.width) * 3;
    // GL pads rows to 4 bytes by default: a width of 18 gives 54 bytes padded to 56, which would
    // shift the rows and overrun bottomUp.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, show.width, show.height, GL_RGB, GL_UNSIGNED_BYTE, show.bottomUp.data());
    for (int y = 0; y < show.height; ++y)
        std::memcpy(&show.topDown[y * row], &show.bottomUp[(show.height - 1 - y) * row], row);
    return show.topDown.data();
}

void finishShowFrame() { glFinish(); }

const char* rendererName()
{
    // glGetString returns null when it fails, for instance without a current context.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "unknown";
}
