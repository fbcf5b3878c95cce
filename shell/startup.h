// The start-up sequence that prepares the first frame (called once from the
// window's graphics initialisation, with the window's GL context current):
// offscreen buffer, card checks, film texture, the show object, the music,
// swap interval 0, the clock reset and show time 0.
//
// Card checks (RenderContext::checkGraphicsCard reads GL_RENDERER, the start-up
// reads GL_EXTENSIONS); they warn with an information box and never stop the show:
//  - classifyRenderer: 5200 (slow) when the renderer text contains "5200" or
//    "6200", else 0. A null text counts as empty.
//  - hasFragmentPrograms: the extension list contains "fragment_program". A null
//    list counts as empty (no fragment programs).
//  - checkRenderer / checkFragmentPrograms: the same, showing the slow-card or
//    the fragment-program message when it applies.
#pragma once
#include <cstdint>

extern const char* const kCardCheckTitle;
extern const char* const kSlowCardMessage;
extern const char* const kNoFragmentProgramsMessage;

void runStartup();

int32_t classifyRenderer(const char* renderer);
bool hasFragmentPrograms(const char* extensions);
int32_t checkRenderer(const char* renderer);
bool checkFragmentPrograms(const char* extensions);
