/*
 * Turns window-opening steps into message text, asks and reports through modal boxes, shrinks a
 * window size to a given room, and sets up the fixed-function view. The functions keep no state of
 * their own. Those that call OpenGL act on whichever context is current, so one must be current
 * first.
 */
#include "shell/window_common.h"

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"
#include "render/gl.h"

namespace {
constexpr double kFieldOfView = 45.0;
// The float 0.1f widened to double, about 0.1000000015, so it differs slightly from the literal
// 0.1.
constexpr double kNearPlane = static_cast<double>(0.1f);
constexpr double kFarPlane = 100.0;
}

const char* windowFailureText(GlWindowStep step)
{
    switch (step) {
    case GlWindowStep::CreateWindow: return "Window Creation Error.";
    case GlWindowStep::ChoosePixelFormat: return "Can't Find A Suitable PixelFormat.";
    case GlWindowStep::CreateContext: return "Can't Create A GL Rendering Context.";
    case GlWindowStep::MakeCurrent: return "Can't Activate The GL Rendering Context.";
    case GlWindowStep::Done: break;
    }
    return nullptr;
}

std::string windowFailureMessage(GlWindowStep step)
{
    // Done yields null, which std::string must not be built from, hence the empty text below.
    const char* text = windowFailureText(step);
    const std::string reason = glWindowFailureReason();
    return std::string(text != nullptr ? text : "") + (reason.empty() ? "" : "\n\n" + reason);
}

WindowSize fitWindowSize(int width, int height, int roomWidth, int roomHeight)
{
    // Sizes that are not positive come back unchanged, which also keeps the divisions below from
    // dividing by zero.
    if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0) return {width, height};
    if (width <= roomWidth && height <= roomHeight) return {width, height};
    // The smaller of the two scales, in whole pixels, with no side below 1.
    if (static_cast<int64_t>(roomWidth) * height <= static_cast<int64_t>(roomHeight) * width)
        return {roomWidth, std::max(1, static_cast<int>(static_cast<int64_t>(height) * roomWidth / width))};
    return {std::max(1, static_cast<int>(static_cast<int64_t>(width) * roomHeight / height)), roomHeight};
}

void reportShutdownFailure(const char* text)
{
    showMessageBox(text, "SHUTDOWN ERROR", BoxButtons::Ok, BoxIcon::Information);
}

bool askWindowedFallback(const char* title)
{
    return showMessageBox("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                          title, BoxButtons::YesNo, BoxIcon::Exclamation);
}

void showProgramWillClose()
{
    showMessageBox("Program Will Now Close.", "ERROR", BoxButtons::Ok, BoxIcon::Stop);
}

void setWindowProjection(int width, int height) { setViewportProjection(0, 0, width, height); }

void setViewportProjection(int x, int y, int width, int height)
{
    if (height == 0) height = 1;   // a zero-height client area must not divide by zero
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    // gluPerspective multiplies onto the current matrix, so without this reset repeated calls
    // would pile up.
    glLoadIdentity();
    gluPerspective(kFieldOfView, static_cast<double>(width) / static_cast<double>(height), kNearPlane, kFarPlane);
    // Leaves the modelview matrix selected and reset, so a caller's earlier transform is lost.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setInitialDrawState()
{
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // With LEQUAL, a later fragment at equal depth still passes, so coplanar layers show in
    // drawing order.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}
