// FrameInputs: the show's per-frame input, passed by address to the effect's
// render. All members are zero at program start; the spectrum stays zero when
// the music is off.
#pragma once

struct FrameInputs {
    double camX = 0.0;   // (cursor x - 400) * 0.0175 while the left button is up
    double camY = 0.0;   // (cursor y - 300) * 0.023333333333333334
    double camZ = 0.0;   // the wheel value while the left button is up
    double pointX = 0.0; // look-at point, dragged with both buttons
    double pointY = 0.0;
    double pointZ = 0.0; // the wheel value while the left button is down
    float spectrum[512] = {};   // music spectrum magnitudes, 0..1
};
