/*
 * Feeds hand-built window messages straight to windowProc and checks what they leave in the global
 * demoState, including the text a middle click records. Since demoState outlives each test, a test
 * that changes it ends by putting a fresh DemoState back. Inside the last test the steps build on
 * one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "shell/demo_main.h"
#include "shell/demo_state.h"
#include "shell/input.h"

TEST(CaptureText, ValuesUseSixSignificantDigitsAndKeepThePoint)
{
    struct Case { double value; const char* text; };
    // Zero and sizes from 0.1 up are written plainly, smaller ones and those from a million up
    // with a three-digit exponent. The choice follows the rounded value: 999999.4 gives 999999.,
    // but 999999.6 rounds to 1000000 at six digits and so becomes 1.e+006.
    const Case cases[] = {
        {1.0, "1."}, {0.0, "0."}, {0.05, "5.e-002"}, {-1234567.0, "-1.23457e+006"},
        {0.1, "0.1"}, {-0.25, "-0.25"}, {0.0999999, "9.99999e-002"}, {123456.7, "123457."},
        {999999.4, "999999."}, {999999.6, "1.e+006"}, {1.75, "1.75"}, {-2.3333333333, "-2.33333"},
        {1e-300, "1.e-300"}, {0.123456789, "0.123457"}, {100.0, "100."},
    };
    for (const Case& c : cases) EXPECT_EQ(formatCaptureValue(c.value), c.text) << c.value;
}

TEST(CaptureText, MiddleClickAppendsTheCameraAndLookAtBlock)
{
    demoState.captureText.clear();
    demoState.inputs.camX = 1.0;
    demoState.inputs.camY = -0.05;
    demoState.inputs.camZ = 0.2;
    demoState.inputs.pointX = 0.0;
    demoState.inputs.pointY = 3.5;
    demoState.inputs.pointZ = -1234567.0;
    const std::string block = "Cam :1.,-5.e-002,0.2  \nPnt :0.,3.5,-1.23457e+006  \n \n";
    EXPECT_EQ(captureBlock(demoState.inputs), block);
    WindowMessage click;
    click.kind = MessageKind::MiddleDown;
    windowProc(click);
    windowProc(click);
    EXPECT_EQ(demoState.captureText, block + block);
    demoState = DemoState{};
}

TEST(WindowMessages, WheelKeysAndActivationReachTheState)
{
    WindowMessage wheel;
    wheel.kind = MessageKind::Wheel;
    wheel.wheelDelta = 120;
    windowProc(wheel);
    EXPECT_NEAR(demoState.wheel, 0.2, 1e-6);
    windowProc(wheel);
    windowProc(wheel);
    // Three turns of 0.2 have reached 0.6, so three the other way must come back to 0, within
    // rounding.
    wheel.wheelDelta = -120;
    for (int i = 0; i < 3; ++i) windowProc(wheel);
    EXPECT_NEAR(demoState.wheel, 0.0, 1e-6);

    WindowMessage key;
    key.kind = MessageKind::KeyDown;
    key.key = kVirtualKeyEscape;
    windowProc(key);
    EXPECT_TRUE(demoState.keys[kVirtualKeyEscape]);

    // Holding Escape starts the fade-out only once.
    demoState.showTime = 3.0;
    startFadeOutOnEscape();
    demoState.showTime = 4.0;
    // This second look, at 4.0, must leave the start at 3.0; otherwise a held key would keep
    // putting the fade-out off.
    startFadeOutOnEscape();
    EXPECT_TRUE(demoState.fadingOut);
    EXPECT_EQ(demoState.fadeOutStart, 3.0);
    key.kind = MessageKind::KeyUp;
    windowProc(key);
    EXPECT_FALSE(demoState.keys[kVirtualKeyEscape]);

    // A tap released before the loop looks (a slow frame) still starts the fade-out.
    demoState.fadingOut = false;
    key.kind = MessageKind::KeyDown;
    windowProc(key);
    key.kind = MessageKind::KeyUp;
    windowProc(key);
    demoState.showTime = 6.0;
    startFadeOutOnEscape();
    EXPECT_TRUE(demoState.fadingOut);
    // fadeOutStart still held 3.0 from the first fade-out, so 6.0 proves that a new start was
    // taken.
    EXPECT_EQ(demoState.fadeOutStart, 6.0);

    WindowMessage activate;
    activate.kind = MessageKind::Activate;
    activate.minimised = true;
    windowProc(activate);
    EXPECT_FALSE(demoState.windowActive);
    activate.minimised = false;
    windowProc(activate);
    EXPECT_TRUE(demoState.windowActive);

    WindowMessage button;
    button.kind = MessageKind::LeftDown;
    windowProc(button);
    button.kind = MessageKind::RightDown;
    windowProc(button);
    EXPECT_TRUE(demoState.leftButton && demoState.rightButton);
    button.kind = MessageKind::LeftUp;
    windowProc(button);
    EXPECT_FALSE(demoState.leftButton);
    demoState = DemoState{};
}
