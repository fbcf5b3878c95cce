// The screensaver's cursor test: a real movement ends it; the window appearing
// under a resting pointer on Wayland (where the position is known only over
// the window, and only once the compositor reports it) does not.
#include <gtest/gtest.h>

#include <memory>

#include "screensaver/screensaver.h"

namespace {
PointerReading x11(double x, double y)
{
    PointerReading pointer;
    pointer.screenKnown = true;
    pointer.screenX = x;
    pointer.screenY = y;
    return pointer;
}

PointerReading wayland(bool over, double x = 0.0, double y = 0.0)
{
    PointerReading pointer;
    pointer.inWindow = over;
    pointer.windowX = over ? x : 0.0;
    pointer.windowY = over ? y : 0.0;
    return pointer;
}
}

TEST(SaverCursor, X11ComparesWithThePositionAtStart)
{
    auto state = std::make_unique<screensaver::ScreensaverState>();
    EXPECT_FALSE(screensaver::cursorMoved(*state, x11(10, 20)));   // the reference, taken at start-up
    EXPECT_FALSE(screensaver::cursorMoved(*state, x11(10.6, 20)));   // the same pixel
    state->pointerEntered = true;   // entering means nothing where the screen position is known
    EXPECT_TRUE(screensaver::cursorMoved(*state, x11(11, 20)));
}

TEST(SaverCursor, WaylandTakesTheFirstReportedPositionAsTheReference)
{
    auto state = std::make_unique<screensaver::ScreensaverState>();
    EXPECT_FALSE(screensaver::cursorMoved(*state, wayland(false)));   // (0, 0) before the pointer is reported
    EXPECT_FALSE(screensaver::cursorMoved(*state, wayland(false)));
    state->pointerEntered = true;   // the window appeared under the pointer
    EXPECT_FALSE(screensaver::cursorMoved(*state, wayland(true, 640, 512)));
    EXPECT_FALSE(screensaver::cursorMoved(*state, wayland(true, 640, 512)));   // resting
    EXPECT_FALSE(screensaver::cursorMoved(*state, wayland(false)));   // left the window: no position, no move
    state->pointerEntered = true;
    EXPECT_FALSE(screensaver::cursorMoved(*state, wayland(true, 3, 700)));   // back in: a new reference
    EXPECT_TRUE(screensaver::cursorMoved(*state, wayland(true, 4, 700)));    // a one-pixel move ends it
}
