// Camera-facing squares: the modelview's rotation and scale are dropped, the
// translation kept, then scale (sx, sy, 0), turn, and one textured quad.
#include "render/quads.h"

#include <algorithm>

#include "render/gl.h"

namespace {

// 800 x 600 image in the lower-left corner of a 1024 x 1024 target.
constexpr float kScreenImageU = 800.0f / 1024.0f;   // 0.78125
constexpr float kScreenImageV = 600.0f / 1024.0f;   // 0.5859375
constexpr int32_t kScreenImageSourceSize = 640;     // sourceSize from which the image is 800 x 600

// Keeps the translation column and bottom row of the modelview; the upper-left
// 3 x 3 part becomes the identity.
void faceViewer()
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    m[0] = 1.0f; m[1] = 0.0f; m[2] = 0.0f;
    m[4] = 0.0f; m[5] = 1.0f; m[6] = 0.0f;
    m[8] = 0.0f; m[9] = 0.0f; m[10] = 1.0f;
    glLoadMatrixf(m);
}

void drawSquare(float u, float v)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f); glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(u, 0.0f);    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(u, v);       glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, v);    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

void drawFacingSquare(const double& angle, const double& sx, const double& sy, float u, float v)
{
    faceViewer();
    glScalef(static_cast<float>(sx), static_cast<float>(sy), 0.0f);
    glRotatef(static_cast<float>(angle), 0.0f, 0.0f, 1.0f);   // turned, then stretched
    drawSquare(u, v);
}

}  // namespace

void drawBillboard(const double& angle, const double& sx, const double& sy)
{
    drawFacingSquare(angle, sx, sy, 1.0f, 1.0f);
}

void drawTiledBillboard(const double& angle, const double& sx, const double& sy)
{
    drawFacingSquare(angle, sx, sy, 2.0f, 2.0f);
}

void drawScreenQuad(int32_t sourceSize, const double& angle, const double& sx, const double& sy)
{
    if (sourceSize >= kScreenImageSourceSize)
        drawFacingSquare(angle, sx, sy, kScreenImageU, kScreenImageV);
    else
        drawFacingSquare(angle, sx, sy, 1.0f, 1.0f);
}

void drawScreenQuadWithWholeTexture(const double& sx, const double& sy)
{
    faceViewer();
    glScalef(static_cast<float>(sx), static_cast<float>(sy), 0.0f);
    glBegin(GL_QUADS);
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, 0.0f); glTexCoord2f(0.0f, 0.0f);                   glVertex3f(-1.0f, -1.0f, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE1, 1.0f, 0.0f); glTexCoord2f(kScreenImageU, 0.0f);          glVertex3f(1.0f, -1.0f, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE1, 1.0f, 1.0f); glTexCoord2f(kScreenImageU, kScreenImageV); glVertex3f(1.0f, 1.0f, 0.0f);
    glMultiTexCoord2f(GL_TEXTURE1, 0.0f, 1.0f); glTexCoord2f(0.0f, kScreenImageV);          glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

void drawPlainBillboard(const double& sx, const double& sy)
{
    faceViewer();
    glScalef(static_cast<float>(sx), static_cast<float>(sy), 0.0f);
    drawSquare(1.0f, 1.0f);
}

void drawUnitSquare()
{
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

WindowRect facingSquareRect(const double& sx, const double& sy)
{
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // As faceViewer and the scale leave it: the identity rotation, the translation kept.
    GLdouble facing[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 0, 0, modelview[12], modelview[13], modelview[14], modelview[15]};
    GLdouble ax = 0, ay = 0, bx = 0, by = 0, z = 0;
    gluProject(-1.0, -1.0, 0.0, facing, projection, viewport, &ax, &ay, &z);
    gluProject(1.0, 1.0, 0.0, facing, projection, viewport, &bx, &by, &z);
    WindowRect rect;
    rect.x0 = static_cast<float>(std::min(ax, bx));
    rect.x1 = static_cast<float>(std::max(ax, bx));
    rect.y0 = static_cast<float>(std::min(ay, by));
    rect.y1 = static_cast<float>(std::max(ay, by));
    return rect;
}
