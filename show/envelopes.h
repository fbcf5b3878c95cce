// The show's per-frame values as pure functions of the effect time t (seconds):
// what the effect render and the second scene compute before they draw. No GL,
// no state: the same t always gives the same values.
//  - saturate, truncTowardZero and fraction come from shell/vec_random.h.
//  - envelopes: layerSplit -7 at t = 0, tilt and lift 0; the beat rides on tilt
//    and lift only for 74 < t < 150 (both strict).
//  - zoom stack: copies is 1 before 172.7 s and after 182.7 s, 10 from about
//    174.7 s to 180.7 s; spread and jitter are 0 from 180.2 s on.
//  - fade-in alpha is 1 until 1 s, 0.5 at 3 s, 0 from 5 s; black-out after 187.2 s.
//  - second scene overlay: slot 300 + flicker ("6a"/"6dota") from 174.01 s,
//    302 + flicker ("7a"/"7dota") once late > 4; red reaches 0.8 at late >= 1/6.
#pragma once
#include <cmath>
#include <cstdint>

#include "shell/vec_random.h"


// Envelopes the main scene reads (written into the ShowEffect every frame).
struct Envelopes {
    double layerSplit = 0.0;
    double tiltAmount = 0.0;
    double liftAmount = 0.0;
};

double beat(double t);          // peak 1.2 at t = 1, 3, 5, ...
double outro(double t);         // 0.69 (t - 174.5), limited to 0..1.3
double stackShape(double t);
int32_t copies(double t);       // 1..10 copies in the zoom stack
double settle(double t);
double spread(double t);
double jitter(double t);
Envelopes envelopes(double t);

// The free-camera controls after the camera paths (cx, cy, cz) and the Enhance
// program's four float controls they give.
struct CameraControls {
    double cx = 0.0, cy = 0.0, cz = 0.0;
};
struct EnhanceUniforms {
    double alpha = 0.0, alpha2 = 0.0, alpha3 = 0.0, alpha4 = 0.0;
};
EnhanceUniforms enhanceUniforms(const CameraControls& controls);

// Composite of the window picture.
double zoomCopyBrightness(double t, int32_t copyCount, bool fragmentProgramsOk);
double zoomCopyHalfSize(int32_t copyIndex, int32_t copyCount, double spreadAmount);
constexpr int32_t kFirstShakingCopy = 3;   // copies 0..2 stand still
double pulseA(double t);
double pulseB(double t);
double glowLayerABrightness(double t);
double glowLayerBBrightness(double t);
double grain(double t);
bool filmGrainVisible(double t);
uint32_t grainSeed(double t);   // low 32 bits of trunc(t * 10,000,000)
bool fadeInVisible(double t);
double fadeInAlpha(double t);
bool blackOutVisible(double t);

// Everything above for one frame, computed once at its start.
struct FrameValues {
    double beat = 0.0, outro = 0.0, stackShape = 0.0;
    int32_t copies = 1;
    double settle = 0.0, spread = 0.0, jitter = 0.0;
    double pulseA = 1.0, pulseB = 1.0;
    double grain = 0.0;
};
FrameValues frameValues(double t);

// Second scene: the late red overlay.
double lateTime(double t);      // max(t - 174, 0)
int32_t flicker(double t);      // trunc(2t) mod 2
bool overlayVisible(double t);  // late > 0.01 (single precision)
int32_t overlaySlot(double t);  // relative to textureBase
double overlayRed(double t);
double overlayAlpha(double t);
