/*
 * Turns a pointer reading into show coordinates by trying the raw screen position first, then the
 * window position scaled out of the picture area, then the rest point.
 */
#include "shell/cursor.h"

#include <algorithm>

#include "shell/offline_plan.h"

CursorPoint cursorInShowTerms(const PointerReading& pointer, bool desktopFullscreen)
{
    const bool screenOfTheShow = !desktopFullscreen && pointer.windowWidth == kDefaultWidth &&
                                 pointer.windowHeight == kDefaultHeight;
    if (pointer.screenKnown && screenOfTheShow) return {pointer.screenX, pointer.screenY};
    if (!pointer.inWindow || pointer.windowWidth <= 0 || pointer.windowHeight <= 0) return {kCursorRestX, kCursorRestY};
    const PictureArea area = pictureArea(pointer.windowWidth, pointer.windowHeight);
    // A 1 x 1 window passes the test above but gets a picture of height 0, which the mapping would
    // divide by.
    if (area.width <= 0 || area.height <= 0) return {kCursorRestX, kCursorRestY};
    const double x = (pointer.windowX - area.x) * kDefaultWidth / area.width;
    const double y = (pointer.windowY - area.y) * kDefaultHeight / area.height;
    return {std::clamp(x, 0.0, double(kDefaultWidth)), std::clamp(y, 0.0, double(kDefaultHeight))};
}
