// The start-up sequence and the graphics-card checks.
#include "shell/startup.h"

#include <cctype>
#include <cstring>

#include "assets/debug_outputs.h"
#include "assets/textures.h"
#include "platform/platform.h"
#include "platform/swap_interval.h"
#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/window.h"
#include "show/effect.h"
#include "timing/music.h"

const char* const kCardCheckTitle = "  = Tolmire. Orv 2006 = ";
const char* const kSlowCardMessage =
    "Slow graphics card present. \n \n The demo will NOT play properly \n Proceed at your own risk.";
const char* const kNoFragmentProgramsMessage =
    "Graphics card does not support fragment programs. \n \nCards supported are: \n"
    "-------------------------- \n NVidia Geforce FX+ \n Radeon 9500+ \n \n The demo will NOT play properly \n"
    " Proceed at your own risk.";

namespace {

constexpr int32_t kSlowCardClass = 5200;
// What the effect programs use: GLSL 1.20 shaders (OpenGL 2.0) and glProgramUniform.
constexpr int kShadersVersion = 200;             // OpenGL 2.0
constexpr int kShadingLanguageVersion = 120;     // GLSL 1.20
constexpr int kProgramUniformVersion = 410;      // OpenGL 4.1
constexpr const char* kProgramUniformExtension = "GL_ARB_separate_shader_objects";

bool contains(const char* text, const char* part) { return text && std::strstr(text, part); }

const char* glText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

// "major.minor..." as major * 100 + minor, the minor read as two digits
// ("4.5" -> 450, "1.20" -> 120, "4.10" -> 410); 0 when the text does not
// start that way (null, empty, "OpenGL ES 3.2").
int versionNumber(const char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
    int major = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) major = major * 10 + (*text++ - '0');
    if (*text++ != '.' || !std::isdigit(static_cast<unsigned char>(*text))) return 0;
    int minor = (*text++ - '0') * 10;
    if (std::isdigit(static_cast<unsigned char>(*text))) minor += *text - '0';
    return major * 100 + minor;
}

// The extension list holds `name` as a whole word.
bool listsExtension(const char* extensions, const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* at = extensions; at && (at = std::strstr(at, name)); at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

void openAssetList()
{
    if (demoState.writeAssetList) demoState.assetList.open(kAssetListPath, std::ios::out | std::ios::trunc);
}

// The show object: told whether the card runs fragment programs, then initialised
// (textures, words, camera paths, and its programs only when it does).
void createShowEffect(bool fragmentProgramsOk)
{
    ShowEffect* effect = new ShowEffect();   // lives until the process ends
    demoState.showEffect = effect;
    effect->fragmentProgramsOk = fragmentProgramsOk ? 1 : 0;
    effect->init(demoState.renderContext);
}

// Starts playback and measures, on the unreset clock, how long that took.
void startPlayback()
{
    demoState.loadTime = demoState.clock.now();
    if (demoState.musicEnabled) playMusic();
    demoState.loadTime = demoState.clock.now() - demoState.loadTime;
}

void writeAssetList()
{
    if (demoState.writeAssetList) printAssetList(demoState.assetList, demoState.assets, demoState.loadTime);
}

void resetClock()
{
    demoState.clock.reset();
    demoState.lastClockReading = demoState.clock.now();
}

void openFpsLog()
{
    if (demoState.writeFpsLog) demoState.renderContext.fpsLog.open(kFpsLogPath, kFpsLogDuration);
}

void zeroShowTime()
{
    demoState.showTime = 0.0;
    demoState.inputs.pointX = demoState.inputs.pointY = demoState.inputs.pointZ = 0.0;
}

}  // namespace

int32_t classifyRenderer(const char* renderer)
{
    return contains(renderer, "5200") || contains(renderer, "6200") ? kSlowCardClass : 0;
}

bool hasFragmentPrograms(const DriverTexts& driver)
{
    const int version = versionNumber(driver.version);
    const bool shaders =
        version >= kShadersVersion && versionNumber(driver.shadingLanguage) >= kShadingLanguageVersion;
    const bool programUniforms =
        version >= kProgramUniformVersion || listsExtension(driver.extensions, kProgramUniformExtension);
    return shaders && programUniforms;
}

DriverTexts currentDriverTexts()
{
    DriverTexts driver;
    driver.version = glText(GL_VERSION);
    if (versionNumber(driver.version) >= kShadersVersion) driver.shadingLanguage = glText(GL_SHADING_LANGUAGE_VERSION);
    driver.extensions = glText(GL_EXTENSIONS);
    return driver;
}

int32_t checkRenderer(const char* renderer)
{
    int32_t gpuClass = classifyRenderer(renderer);
    if (gpuClass == kSlowCardClass)
        showMessageBox(kSlowCardMessage, kCardCheckTitle, BoxButtons::Ok, BoxIcon::Information);
    return gpuClass;
}

bool checkFragmentPrograms(const DriverTexts& driver)
{
    bool capable = hasFragmentPrograms(driver);
    if (!capable) showMessageBox(kNoFragmentProgramsMessage, kCardCheckTitle, BoxButtons::Ok, BoxIcon::Information);
    return capable;
}

// The window's GL context is current.
void RenderContext::checkGraphicsCard() { gpuClass = checkRenderer(glText(GL_RENDERER)); }

// Runs with the window's GL context current, before the outline font is made.
void runStartup()
{
    RenderContext& context = demoState.renderContext;
    openAssetList();
    context.swapBuffers = swapWindowBuffers;
    demoState.pbuffer.createOffscreenBuffer();
    context.checkGraphicsCard();
    bool fragmentProgramsOk = checkFragmentPrograms(currentDriverTexts());
    demoState.captureText.clear();
    context.textureBase = 0;
    loadFilmTexture(context);
    createShowEffect(fragmentProgramsOk);
    if (demoState.musicEnabled) startMusic();
    turnSwapIntervalOff();
    startPlayback();
    writeAssetList();
    resetClock();
    openFpsLog();
    zeroShowTime();
}
