// The moving camera of the main scene: cuts, zoom, flight, shake, spin and the
// two fold angles the sheets read. Pure arithmetic over the shared generator,
// no GL: the frame applies the result with gluLookAt and glRotated.
//  - cutRate: 1 up to and including 18 s, 0.25 to 26 s, 0.5 to 36 s, then 1
//    (each bound belongs to the earlier stretch).
//  - cutIndex: trunc(0.5 * rate * t); it restarts lower when the rate drops at
//    18 s, so earlier set-ups recur.
//  - cameraDistance: 0 at t = 0 (the eye lies on the look-at point), full
//    value from 10 s; grows with the eighth power of the time after 174.4 s.
//  - foldAnglesAt: with silent spectrum bins foldTwist is 0 and foldTurn is
//    0.25, or 0.25 + 0.25 * g on odd cut indices (0.5 from 23 s).
//  - setUpSceneCamera: seeds the generator with 1000 + cut index, discards
//    4000 draws and draws shake and spin in a fixed order, so a cut looks the
//    same in every frame whatever was drawn before.
#pragma once
#include <cstdint>

struct FrameInputs;

constexpr int kCameraSeedBase = 1000;
constexpr int kCameraDiscardedDraws = 4000;

double cutRate(double t);
int64_t cutIndex(double t);
double flightTerm(double t);       // w: (max(0, 0.28 * (t - 174.4)))^8
double cameraDistance(double t);   // Z: distance of the eye from the sheet plane

struct FoldAngles {
    double turn = 0.25;   // even levels turn by pi * turn radians about the view axis
    double twist = 0.0;   // odd levels twist their right edge by 3 * pi * twist * turn about y
};

FoldAngles foldAnglesAt(double t, int64_t cut, double spectrum206, double spectrum110);

struct SceneCamera {
    double eyeX = 0.0, eyeY = 0.0, eyeZ = 0.0;   // looks at (eyeX, eyeY, 0), up (0, 1, 0)
    double spinDegrees = 0.0;                   // rotation about (0, spinAxisY, 1)
    double spinAxisY = 0.0;
    FoldAngles folds;
};

// Draws from the shared generator (reseeded here).
SceneCamera setUpSceneCamera(double t, double tiltAmount, const FrameInputs& inputs);
