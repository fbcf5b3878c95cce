// The start-up sequence that prepares the first frame (called once from the
// window's graphics initialisation, with the window's GL context current):
// offscreen buffer, card checks, film texture, the show object, the music,
// swap interval 0, the clock reset and show time 0.
//
// Card checks (RenderContext::checkGraphicsCard reads GL_RENDERER, the start-up
// reads the driver's version and extension texts); they warn with an
// information box and never stop the show:
//  - classifyRenderer: 5200 (slow) when the renderer text contains "5200" or
//    "6200", else 0. A null text counts as empty.
//  - hasFragmentPrograms: the driver runs the show's effect programs, which are
//    GLSL 1.20 fragment shaders whose uniforms are set with glProgramUniform:
//    OpenGL 2.0 or later, shading language 1.20 or later, and OpenGL 4.1 or
//    the extension GL_ARB_separate_shader_objects. Version texts start with
//    "major.minor" ("4.5 (Compatibility Profile) Mesa 23.2.1", "1.20"); a null
//    or unreadable text counts as none. Without them the show draws its glow
//    without programs.
//  - checkRenderer / checkFragmentPrograms: the same, showing the slow-card or
//    the fragment-program message when it applies.
//  - currentDriverTexts: the texts of the current GL context (the shading
//    language is asked for only from OpenGL 2.0 on).
#pragma once
#include <cstdint>

struct DriverTexts {
    const char* version = nullptr;           // GL_VERSION
    const char* shadingLanguage = nullptr;   // GL_SHADING_LANGUAGE_VERSION
    const char* extensions = nullptr;        // GL_EXTENSIONS
};

extern const char* const kCardCheckTitle;
extern const char* const kSlowCardMessage;
extern const char* const kNoFragmentProgramsMessage;

void runStartup();

int32_t classifyRenderer(const char* renderer);
bool hasFragmentPrograms(const DriverTexts& driver);
int32_t checkRenderer(const char* renderer);
bool checkFragmentPrograms(const DriverTexts& driver);
DriverTexts currentDriverTexts();
