// Effect files: the program loader's whole path on a headless GL context (SDL's
// offscreen driver on Mesa): reading the file, compiling and linking it (a
// failure is reported on stderr and leaves the slot empty), then looking up
// and setting the parameters the show uses, and binding the program.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/headless_gl.h"
#include "render/gl.h"
#include "render/programs.h"
#include "render/render_context.h"

namespace {
constexpr int kSlot = 7;
constexpr int kTextureSlot = 1;

struct EffectBench {
    HeadlessGl gl;
    RenderContext* context = new RenderContext();   // large: made once
    std::string folder;                              // a private folder in /tmp, removed at exit
    std::string name;                                // "<folder>/effect": the loader adds ".glsl"
};

EffectBench* shared = nullptr;

void removeFolder()
{
    unlink((shared->name + ".glsl").c_str());
    rmdir(shared->folder.c_str());
}

EffectBench& bench()
{
    if (!shared) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        auto* made = new EffectBench;
        if (!openHeadlessGl(64, 64, made->gl)) std::abort();
        made->context->createRenderTarget(kTextureSlot, 16, 16);
        char folder[] = "/tmp/fuzz-effect-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        made->folder = folder;
        made->name = made->folder + "/effect";
        shared = made;
        std::atexit(removeFolder);
    }
    return *shared;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EffectBench& b = bench();
    // The effect file is a link to the in-memory input, made again for each input.
    const std::string file = b.name + ".glsl";
    unlink(file.c_str());
    if (symlink(writeFuzzFile(data, size), file.c_str()) != 0) std::abort();
    std::fflush(stderr);
    loadProgram(*b.context, b.name.c_str(), kSlot);
    const GLuint program = b.context->cgPrograms[kSlot];
    if (program != 0 && !glIsProgram(program)) __builtin_trap();
    bindDecalPair(*b.context, kSlot, kTextureSlot, kTextureSlot);
    setFloatParameter(*b.context, kSlot, "alpha", 0.5);
    b.context->setVector3Parameter(kSlot, 1, 1.0f, 2.0f, 3.0f);
    disableProfiles(*b.context);
    if (glGetError() == GL_OUT_OF_MEMORY) __builtin_trap();
    return 0;
}
