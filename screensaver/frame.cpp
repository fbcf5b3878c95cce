// One frame of the screensaver: clock, cursor test, then the figure drawn
// through the GL painter. The window's context is current throughout.
#include <cmath>

#include "platform/window_system.h"
#include "render/gl.h"
#include "screensaver/screensaver.h"

namespace screensaver {

ScreensaverState saverState;

namespace {
constexpr double kCameraHeight = 0.99;
constexpr int kDotFanPoints = 41;
constexpr double kDotFanStep = 3.14159265358979323846 / 20.0;

// Immediate-mode drawing of the walk; every drawing sets its own blend function.
class GlFigurePainter final : public FigurePainter {
public:
    void beginFigure(int, int) override { glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR); }

    void fillQuad(int, const Vec3 (&c)[4], FigureColour colour) override
    {
        glPushMatrix();
        glBlendFunc(GL_ONE, GL_ZERO);   // replaces what is below
        glColor3f(colour.r, colour.g, colour.b);
        glBegin(GL_QUADS);
        for (const Vec3& corner : c) glVertex3f(corner.x, corner.y, corner.z);
        glEnd();
        glPopMatrix();
    }

    void outline(int, const Vec3 (&c)[4], FigureColour colour, float width) override
    {
        glColor3f(colour.r, colour.g, colour.b);
        glLineWidth(width);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBegin(GL_LINE_STRIP);
        for (const Vec3& corner : c) glVertex3f(corner.x, corner.y, corner.z);
        glVertex3f(c[0].x, c[0].y, c[0].z);
        glEnd();
    }

    void dot(int, const Vec3& centre, float radius) override
    {
        glBlendFunc(GL_ZERO, GL_ZERO);   // comes out black
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(centre.x, centre.y, centre.z);
        for (int i = 0; i < kDotFanPoints; ++i) {
            const double angle = i * kDotFanStep;
            glVertex3f(centre.x + static_cast<float>(std::sin(angle)) * radius,
                       centre.y + static_cast<float>(std::cos(angle)) * radius, centre.z);
        }
        glEnd();
    }
};

// Seconds since the previous frame; a clock that steps back counts as no time.
double takeFrameDelta()
{
    const double t = saverState.clock.now();
    double dt = t - saverState.lastClockReading;
    saverState.lastClockReading = t;
    return dt < 0.0 ? 0.0 : dt;
}

// A cursor away from where it stood at start-up asks to quit; the frame is still drawn.
void testCursor()
{
    if (saverState.hostWindow) return;   // the hack's host watches the mouse
    if (cursorMoved(saverState, readPointer(saverState.glWindow))) saverState.quitRequested = true;
}

// Saves the caller's modelview; clears to black; leaves two more pushed identities.
void beginFigureState()
{
    glPushMatrix();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glPushMatrix();
    glPushMatrix();
    glLoadIdentity();
}

void placeCamera(const FigureFrame& frame)
{
    gluLookAt(frame.eyeX, frame.eyeY, kCameraHeight, frame.eyeX, frame.eyeY, 0.0, 0.0, 1.0, 0.0);
}

void setLineState()
{
    glLineWidth(6.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
}

void endFigureState()
{
    glPopMatrix();
    glPopMatrix();
    glPopMatrix();
}
}

void renderFigure(FigureState& figure)
{
    static GlFigurePainter painter;
    beginFigureState();
    const FigureFrame frame = prepareFigureFrame(figure);
    placeCamera(frame);
    setLineState();
    walkFigures(figure, frame.fillSplit, painter);
    endFigureState();
}

bool cursorMoved(ScreensaverState& state, const PointerReading& pointer)
{
    const bool enteredSinceLastTest = state.pointerEntered;
    state.pointerEntered = false;
    if (!pointer.screenKnown && !pointer.inWindow) return false;   // nothing reported: no move
    const auto x = static_cast<int32_t>(pointer.screenKnown ? pointer.screenX : pointer.windowX);
    const auto y = static_cast<int32_t>(pointer.screenKnown ? pointer.screenY : pointer.windowY);
    const bool newReference = !state.cursorReferenceTaken || (!pointer.screenKnown && enteredSinceLastTest);
    if (newReference) {
        state.startCursorX = x;
        state.startCursorY = y;
        state.cursorReferenceTaken = true;
        return false;
    }
    return x != state.startCursorX || y != state.startCursorY;
}

bool drawFigureFrame()
{
    const double dt = takeFrameDelta();
    testCursor();
    saverState.figure.figureTime += dt * kFigureTimeRate;
    renderFigure(saverState.figure);
    return true;
}
}
