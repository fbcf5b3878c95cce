// The graphics-card checks of the start-up, on fake renderer, version and extension texts.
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
        DriverTexts driver;
        int32_t gpuClass;
        bool capable;
        std::string messages;   // in the order they are shown
    };
    const std::string slow = box(kSlowCardMessage);
    const std::string noPrograms = box(kNoFragmentProgramsMessage);
    const char* const sso = "GL_ARB_multitexture GL_ARB_separate_shader_objects GL_ARB_fragment_program";
    const Case cases[] = {
        {"GeForce FX 5200/AGP/SSE2", {"2.1.2 NVIDIA 96.43.23", "1.20 NVIDIA via Cg compiler", sso}, 5200, true, slow},
        {"GeForce 6200 TurboCache", {"1.5.8", nullptr, "GL_ARB_multitexture GL_ARB_vertex_program"}, 5200, false,
         slow + noPrograms},
        {"llvmpipe (LLVM 15.0.6, 256 bits)",
         {"4.5 (Compatibility Profile) Mesa 22.3.6", "4.50", "GL_ARB_fragment_program GL_NV_fragment_program_option"},
         0, true, ""},
        {"RADEON 9000", {"1.3.1072", nullptr, "GL_ATI_fragment_shader"}, 0, false, noPrograms},
        {nullptr, {}, 0, false, noPrograms},
    };
    setBatchMode(true);   // boxes go to stderr as "TITLE: TEXT"
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int32_t gpuClass = checkRenderer(c.renderer);
        bool capable = checkFragmentPrograms(c.driver);
        std::string shown = testing::internal::GetCapturedStderr();
        const char* name = c.renderer ? c.renderer : "(no renderer)";
        EXPECT_EQ(gpuClass, c.gpuClass) << name;
        EXPECT_EQ(capable, c.capable) << name;
        EXPECT_EQ(shown, c.messages) << name;
    }
}

// The effect programs are GLSL 1.20 fragment shaders whose uniforms are set
// with glProgramUniform: the decision follows what the driver's texts say of
// those, not whether the assembly fragment-program extension is listed.
TEST(StartupCardCheck, FragmentProgramsNeedShadersAndProgramUniforms)
{
    struct Case {
        DriverTexts driver;
        bool capable;
    };
    const Case cases[] = {
        // GL 4.1 and later set program uniforms directly, whatever the extensions say
        {{"4.1 Metal - 76.3", "4.10", ""}, true},
        {{"4.6.0 NVIDIA 535.104.05", "4.60 NVIDIA", nullptr}, true},
        {{"4.10", "4.10", ""}, true},
        // before 4.1 the extension is needed, as a whole word
        {{"3.3 (Compatibility Profile) Mesa 10.1.3", "3.30", "GL_ARB_separate_shader_objects"}, true},
        {{"2.1 Mesa 9.0", "1.20", "GL_EXT_texture GL_ARB_separate_shader_objects"}, true},
        {{"4.0.0 - Build 10.18", "4.00 - Build 10.18", "GL_ARB_fragment_program GL_ARB_fragment_shader"}, false},
        {{"3.0 Mesa 10.1.3", "1.30", "GL_EXT_separate_shader_objects GL_ARB_separate_shader_objects_2"}, false},
        // shaders: OpenGL 2.0 and shading language 1.20
        {{"2.0.0", "1.10", "GL_ARB_separate_shader_objects"}, false},
        {{"2.0.0", "1.2", "GL_ARB_separate_shader_objects"}, true},
        {{"1.5.0", "1.20", "GL_ARB_separate_shader_objects GL_ARB_fragment_program"}, false},
        {{"2.1", nullptr, "GL_ARB_separate_shader_objects"}, false},
        // unreadable texts count as none
        {{"OpenGL ES 3.2 Mesa 23.2.1", "OpenGL ES GLSL ES 3.20", "GL_ARB_separate_shader_objects"}, false},
        {{"", "", ""}, false},
        {{"4.", "4.50", ""}, false},
        {{"4.5", nullptr, nullptr}, false},
        {{nullptr, "4.50", "GL_ARB_separate_shader_objects"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.driver.version ? c.driver.version : "(none)") << " / "
                                        << (c.driver.shadingLanguage ? c.driver.shadingLanguage : "(none)") << " / "
                                        << (c.driver.extensions ? c.driver.extensions : "(none)"));
        EXPECT_EQ(hasFragmentPrograms(c.driver), c.capable);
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
