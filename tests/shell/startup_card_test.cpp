// The graphics-card checks of the start-up, on fake renderer and extension texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "shell/startup.h"

namespace {
std::string box(const char* text) { return std::string(kCardCheckTitle) + ": " + text + "\n"; }
}

TEST(StartupCardCheck, WarnsAboutSlowCardsAndMissingFragmentPrograms)
{
    struct Case {
        const char* renderer;
        const char* extensions;
        int32_t gpuClass;
        bool capable;
        std::string messages;   // in the order they are shown
    };
    const std::string slow = box(kSlowCardMessage);
    const std::string noPrograms = box(kNoFragmentProgramsMessage);
    const Case cases[] = {
        {"GeForce FX 5200/AGP/SSE2", "GL_ARB_multitexture GL_ARB_fragment_program", 5200, true, slow},
        {"GeForce 6200 TurboCache", "GL_ARB_multitexture GL_ARB_vertex_program", 5200, false, slow + noPrograms},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "GL_ARB_fragment_program GL_NV_fragment_program_option", 0, true, ""},
        {"RADEON 9000", "GL_ATI_fragment_shader", 0, false, noPrograms},
        {nullptr, nullptr, 0, false, noPrograms},
    };
    setBatchMode(true);   // boxes go to stderr as "TITLE: TEXT"
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int32_t gpuClass = checkRenderer(c.renderer);
        bool capable = checkFragmentPrograms(c.extensions);
        std::string shown = testing::internal::GetCapturedStderr();
        const char* name = c.renderer ? c.renderer : "(no renderer)";
        EXPECT_EQ(gpuClass, c.gpuClass) << name;
        EXPECT_EQ(capable, c.capable) << name;
        EXPECT_EQ(shown, c.messages) << name;
    }
}

TEST(StartupCardCheck, MessageTextsAndTitle)
{
    EXPECT_STREQ(kCardCheckTitle, "  = Tolmire. Orv 2006 = ");
    EXPECT_STREQ(kSlowCardMessage,
                 "Slow graphics card present. \n \n The demo will NOT play properly \n Proceed at your own risk.");
    EXPECT_STREQ(kNoFragmentProgramsMessage,
                 "Graphics card does not support fragment programs. \n \nCards supported are: \n"
                 "-------------------------- \n NVidia Geforce FX+ \n Radeon 9500+ \n \n The demo will NOT play "
                 "properly \n Proceed at your own risk.");
}
