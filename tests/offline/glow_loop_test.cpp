// The glow loop (scene -> blurs -> glow -> Enhance -> scene) driven through the
// show's own frame path with the mouse far from the centre: whatever the free
// camera sets, the picture keeps its structure and keeps moving, and a second
// after the mouse comes back to the centre the show looks as it does at rest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/demo_state.h"
#include "shell/offline_show.h"
#include "show/effect.h"

namespace {
constexpr int kWidth = 160, kHeight = 120;   // the scene passes keep their sizes; the composite is small
constexpr double kStep = 0.1;                // 10 frames per second of show time
constexpr double kStart = 30.0;              // mid-show, outside the camera-path window
constexpr int kOffCentreFrames = 12;         // a loop gain above 1 locks at white within about 9
constexpr int kSettleFrames = 4;             // the first moments may swing
constexpr int kRestFrames = 10;              // one second back at the centre
constexpr double kCentreX = 400.0, kCentreY = 300.0;

using Frame = std::vector<uint8_t>;

Frame frameAt(OfflineShow& show, double t, double cursorX, double cursorY, double wheel)
{
    show.cursorX = cursorX;
    show.cursorY = cursorY;
    demoState.wheel = wheel;
    renderShowFrame(show, t);
    const uint8_t* rgb = readShowFrame(show);
    return Frame(rgb, rgb + static_cast<size_t>(kWidth) * kHeight * 3);
}

// Share of the pixels in the most common brightness band (8 levels wide):
// near 1 for a flat field.
double largestBandShare(const Frame& f)
{
    std::array<int, 32> bands{};
    for (size_t i = 0; i < f.size(); i += 3) ++bands[(f[i] * 299 + f[i + 1] * 587 + f[i + 2] * 114) / 1000 / 8];
    return double(*std::max_element(bands.begin(), bands.end())) / double(f.size() / 3);
}

double meanDifference(const Frame& a, const Frame& b)
{
    long sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return double(sum) / double(a.size());
}

// Share of the pixel values that differ by more than `levels`.
double shareDifferingBy(const Frame& a, const Frame& b, int levels)
{
    long count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += std::abs(int(a[i]) - int(b[i])) > levels;
    return double(count) / double(a.size());
}

double timeOf(int frame) { return kStart + kStep * frame; }

class GlowLoop : public testing::Test {
protected:
    OfflineShow show;

    void SetUp() override
    {
        ASSERT_EQ(chdir(TOLMIRE_BINARY_DIR "/data"), 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        ASSERT_TRUE(openOfflineShow(show, kWidth, kHeight, error)) << error;
    }

    void TearDown() override
    {
        delete demoState.showEffect;
        closeHeadlessGl(show.gl);
        demoState = DemoState{};   // the wheel, the show object, the programs and textures of this context
    }
};
}

TEST_F(GlowLoop, FarOffCentreMouseNeverLocksThePictureAndRestComesBack)
{
    // The look at rest: a short warm-up, then up to the frame the cases end on.
    const int last = kOffCentreFrames + kRestFrames - 1;
    for (int k = -6; k < 0; ++k) frameAt(show, timeOf(k), kCentreX, kCentreY, 0.0);
    Frame atRest;
    for (int k = 0; k <= last; ++k) atRest = frameAt(show, timeOf(k), kCentreX, kCentreY, 0.0);

    struct Case {
        double x, y, wheel;   // screen pixels; the screen spans 0 .. 4095
    };
    // Enhance controls: glow 4.9, contrast 49, exposure 11 / glow 418, contrast 7850, burn 7, exposure -9
    const Case cases[] = {{0, 0, -10.0}, {4095, 4095, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor (" << c.x << ", " << c.y << "), wheel " << c.wheel);
        Frame previous = frameAt(show, timeOf(0), c.x, c.y, c.wheel);
        std::string flat, frozen;   // frame numbers
        for (int k = 1; k < kOffCentreFrames; ++k) {
            Frame frame = frameAt(show, timeOf(k), c.x, c.y, c.wheel);
            if (k >= kSettleFrames && largestBandShare(frame) > 0.5) flat += " " + std::to_string(k);
            if (k >= kSettleFrames && meanDifference(frame, previous) < 0.5) frozen += " " + std::to_string(k);
            previous = std::move(frame);
        }
        EXPECT_EQ(flat, "") << "flat pictures at these frames";
        EXPECT_EQ(frozen, "") << "frozen pictures at these frames";
        Frame back;
        for (int k = kOffCentreFrames; k <= last; ++k) back = frameAt(show, timeOf(k), kCentreX, kCentreY, 0.0);
        EXPECT_LT(meanDifference(back, atRest), 2.0) << "not the look at rest one second after the centre";
        EXPECT_LT(shareDifferingBy(back, atRest, 16), 0.01) << "parts still far from the look at rest";
    }
}
