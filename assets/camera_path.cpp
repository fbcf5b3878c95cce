// Placeholder bodies until the camera paths land.
#include "assets/camera_path.h"

#include "render/render_context.h"

void CameraPath::evaluate(float, Vec3&) const {}
void RenderContext::loadCameraPath(CameraPath&, const char*) {}
void RenderContext::evaluateCameraPath(const CameraPath&, const double&, double*, double*, double*) {}
