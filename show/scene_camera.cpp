/*
 * Turns show time into the main scene's camera pose and fold angles. The cut index reseeds the
 * shared generator, so the random draws act as constants for a whole cut while time drives shake
 * and spin within it. cutRate sets both the cut length and the zoom.
 */
#include "show/scene_camera.h"

#include <algorithm>
#include <cmath>

#include "shell/frame_inputs.h"
#include "shell/vec_random.h"

namespace {


constexpr int kFoldBinTurn = 206;    // spectrum bin that widens the even-level turn
constexpr int kFoldBinTwist = 110;   // spectrum bin that twists the odd levels
constexpr double kMaxSpinRate = 12.0;
constexpr double kShakePhaseRange = 4000.0;
constexpr double kShakeAmount = 0.2;

}  // namespace

double cutRate(double t)
{
    if (t <= 18.0) return 1.0;
    if (t <= 26.0) return 0.25;
    if (t <= 36.0) return 0.5;
    return 1.0;
}

int64_t cutIndex(double t)
{
    // A cut lasts 2 s at rate 1, 8 s at 0.25 and 4 s at 0.5. At 18 s the index is 9; just after,
    // 0.5 * 0.25 * 18 = 2.25 gives 2.
    const double index = std::trunc(0.5 * cutRate(t) * t);
    // Show times stay far inside this range; the clamp only keeps a wild time defined.
    return static_cast<int64_t>(std::clamp(index, -1e15, 1e15));
}

double flightTerm(double t) { return std::pow(std::max(0.0, 0.28 * (t - 174.4)), 8.0); }

double cameraDistance(double t)
{
    // Just after 18 s this drops to 0.1 * 0.25 * 18 = 0.45, pulling the eye closer until the rate
    // rises past 26 s.
    const double zoom = saturate(0.1 * cutRate(t) * t);
    return zoom * (1.19 - 0.2 * saturate(0.1 * (t - 79)) + 0.2 * saturate(0.1 * (t - 159)) + flightTerm(t));
}

FoldAngles foldAnglesAt(double t, int64_t cut, double spectrum206, double spectrum110)
{
    const double d = saturate(0.1 * (t - 67));
    const double h = saturate(0.12 * (t - 47));
    const double g = saturate(0.2 * (t - 18));
    const double oddCut = (cut % 2 != 0) ? 1.0 : 0.0;
    FoldAngles folds;
    folds.turn = 0.25 * (1 + d * spectrum206) + 0.25 * g * oddCut;
    // Zero until 67 s because of d; h has reached 1 by then.
    folds.twist = 0.5 * d * h * spectrum110;
    return folds;
}

SceneCamera setUpSceneCamera(double t, double tiltAmount, const FrameInputs& inputs)
{
    const int64_t cut = cutIndex(t);
    seedRandom(static_cast<uint32_t>(kCameraSeedBase + cut));
    discardDraws(kCameraDiscardedDraws);

    const double spinRate = kMaxSpinRate * (2 * unitRandom() - 1);
    const double shakePhase = kShakePhaseRange * unitRandom();
    const double shakeX = std::sin(shakePhase + 0.0765 * spinRate * t);
    const double shakeY = std::cos(shakePhase + 0.099 * spinRate * t);
    // Removing it would shift the eye offsets and axis tilt onto other random values.
    unitRandom();   // one draw the set-up skips

    SceneCamera camera;
    camera.folds = foldAnglesAt(t, cut, inputs.spectrum[kFoldBinTurn], inputs.spectrum[kFoldBinTwist]);
    // Shake plus an offset fixed for the cut, within 0.4 either way.
    camera.eyeX = kShakeAmount * (shakeX + 2 * unitRandom() - 1);
    camera.eyeY = kShakeAmount * (shakeY + 2 * unitRandom() - 1);
    camera.eyeZ = cameraDistance(t);
    camera.spinDegrees = 10 * flightTerm(t) - 0.3 * spinRate * t;
    camera.spinAxisY = (0.4 - 0.2 * unitRandom()) * tiltAmount;
    return camera;
}
