// Fragment-program layer over GLSL 1.20 with the fixed-function vertex stage.
// Programs live in 1000 slots, each with 16 parameter slots:
//   1 "CameraPos", 2 "LightPos", 7 "decal" (texture unit 0), 8 "decal2" (unit 1),
//   14 any float uniform (re-fetched at every setFloatParameter).
// "Enable the fragment profile" = use the bound program; "disable" = program 0.
// A slot that was never loaded binds harmlessly (program 0); unknown parameter
// names do nothing. A file that fails to compile is reported once on stderr
// with its name and the compiler's log; the show runs on without it.
#pragma once
#include <cstdint>

struct RenderContext;

// Effect files are "<name>.glsl" (fileName is given without the extension).
void loadProgram(RenderContext& context, const char* fileName, int32_t programSlot);
void disableProfiles(RenderContext& context);
// A fragment program built from source held in the program itself (not an
// effect file); its program name, or 0 with a report on stderr under `name`.
uint32_t buildProgram(const char* name, const char* source);
// The same with a vertex shader of its own.
uint32_t buildProgram(const char* name, const char* vertexSource, const char* fragmentSource);
void setFloatParameter(RenderContext& context, int32_t programSlot, const char* name, const double& value);
void bindDecal(RenderContext& context, int32_t programSlot, int32_t textureSlot);
void bindDecalPair(RenderContext& context, int32_t programSlot, int32_t textureSlot, int32_t secondTextureSlot);
