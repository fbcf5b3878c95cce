// The camera paths as animation curves of the render: inside the camera-path
// window they replace layerSplit and the camera controls, outside the envelopes
// and the mouse stay (and a centred mouse gives Enhance controls 0, 0, 1, 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "render/render_context.h"
#include "show/effect.h"

namespace {

// A camera-path file: start time, then keys of three little-endian doubles.
std::string writePath(const std::string& name, double start, double a, double b, double c)
{
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    const double values[4] = {start, a, b, c};
    std::fwrite(values, sizeof(double), 4, file);
    std::fclose(file);
    return path;
}

}  // namespace

TEST(ShowEffectCameraPaths, OverrideOnlyInsideTheWindow)
{
    auto context = std::make_unique<RenderContext>();
    ShowEffect effect;
    // One key at 12 s each: every path holds its point from 10 s to 12 s.
    context->loadCameraPath(effect.cameraPath1, writePath("show_effect_try1.rcc", 10.0, 12.0, 1.0, -3.0).c_str());
    context->loadCameraPath(effect.cameraPath2, writePath("show_effect_try2.rcc", 10.0, 12.0, 2.0, 0.25).c_str());
    context->loadCameraPath(effect.cameraPath3, writePath("show_effect_try3.rcc", 10.0, 12.0, 4.0, 9.0).c_str());
    FrameInputs mouse;
    mouse.camX = 0.5;
    mouse.camY = -0.2;
    mouse.camZ = 0.1;

    effect.time = 11.0;
    effect.layerSplit = -7.0;
    CameraControls inside = followCameraPaths(effect, *context, mouse);
    EXPECT_FLOAT_EQ(static_cast<float>(effect.layerSplit), -3.0f);   // path 1's third component
    EXPECT_FLOAT_EQ(static_cast<float>(inside.cz), 0.25f);           // path 2's third
    EXPECT_FLOAT_EQ(static_cast<float>(inside.cx), 4.0f);            // path 3's second and third
    EXPECT_FLOAT_EQ(static_cast<float>(inside.cy), 9.0f);

    for (double outside : {10.0, 12.0, 13.0}) {   // the window is open at both ends
        effect.time = outside;
        effect.layerSplit = -7.0;
        CameraControls c = followCameraPaths(effect, *context, mouse);
        EXPECT_EQ(effect.layerSplit, -7.0) << outside;
        EXPECT_EQ(c.cx, 0.5) << outside;
        EXPECT_EQ(c.cy, -0.2) << outside;
        EXPECT_EQ(c.cz, 0.1) << outside;
    }

    FrameInputs centred;
    EnhanceUniforms u = enhanceUniforms(followCameraPaths(effect, *context, centred));
    EXPECT_EQ(u.alpha, 0.0);
    EXPECT_EQ(u.alpha2, 0.0);
    EXPECT_EQ(u.alpha3, 1.0);
    EXPECT_EQ(u.alpha4, 0.0);
}
