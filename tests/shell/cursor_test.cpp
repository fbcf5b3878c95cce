// The free camera's cursor in the 800 x 600 screen's terms, whatever the
// window system reports.
#include <gtest/gtest.h>

#include "shell/cursor.h"

namespace {
PointerReading overWindow(double x, double y, int width, int height)
{
    PointerReading pointer;
    pointer.inWindow = true;
    pointer.windowX = x;
    pointer.windowY = y;
    pointer.windowWidth = width;
    pointer.windowHeight = height;
    return pointer;
}

PointerReading onX11(PointerReading pointer, double screenX, double screenY)
{
    pointer.screenKnown = true;
    pointer.screenX = screenX;
    pointer.screenY = screenY;
    return pointer;
}
}

TEST(CursorInShowTerms, MapsWhatEachWindowSystemReports)
{
    PointerReading notReported = overWindow(0, 0, 800, 600);
    notReported.inWindow = false;
    struct Case {
        const char* name;
        PointerReading pointer;
        bool desktopFullscreen;
        double x, y;
    };
    const Case cases[] = {
        // X11, an 800 x 600 window at (50, 50) or a real mode change: the screen position as it is
        {"X11 window", onX11(overWindow(400, 300, 800, 600), 450, 350), false, 450, 350},
        {"X11 window, pointer outside", onX11(notReported, 1000, 20), false, 1000, 20},
        // Wayland: only the position over the window, (0, 0) until reported
        {"Wayland window centre", overWindow(400, 300, 800, 600), false, 400, 300},
        {"Wayland window corner", overWindow(0, 0, 800, 600), false, 0, 0},
        {"Wayland, not reported yet", notReported, false, 400, 300},
        // desktop-sized fullscreen 1280 x 1024: the picture is 1280 x 960 at y = 32
        {"native centre", onX11(overWindow(640, 512, 1280, 1024), 640, 512), true, 400, 300},
        {"native top of the picture", onX11(overWindow(1280, 32, 1280, 1024), 1280, 32), true, 800, 0},
        {"native in the top bar", overWindow(640, 5, 1280, 1024), true, 400, 0},
        // XWayland's emulated 800 x 600 mode: real-screen positions in a window as big as the output
        {"emulated mode centre", onX11(overWindow(640, 512, 1280, 1024), 640, 512), false, 400, 300},
        // a sizable 16:9 window: pillar-boxed picture 960 x 720 at x = 160
        {"wide window", onX11(overWindow(160 + 720, 360, 1280, 720), 930, 410), false, 600, 300},
        {"wide window, pointer outside", onX11(notReported, 5, 5), true, 400, 300},
    };
    for (const Case& c : cases) {
        const CursorPoint cursor = cursorInShowTerms(c.pointer, c.desktopFullscreen);
        EXPECT_DOUBLE_EQ(cursor.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(cursor.y, c.y) << c.name;
    }
}
