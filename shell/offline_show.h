// The show driven headless for the offline modes: a hidden GL window of any
// size (SDL's offscreen driver on Mesa needs no X server), the offscreen
// buffer, the film texture and the show object as the start-up makes them,
// and the sound track, decoded as the frames go, for the spectrum. No sound
// device is opened and the frame driver is never called (so nothing here can
// end the process at the end of the show): each frame sets what the driver would set (frameDelta,
// showTime, frameCount, the free camera from `cursorX`, `cursorY` (an
// untouched mouse at the centre unless a caller moves it) and the wheel in
// demoState, the spectrum of the track at the frame's time) and calls the
// effect's render.
//  - openOfflineShow: false with a one-line reason when there is no show data
//    in the working folder or no GL context. A missing sound track is only a
//    warning (the spectrum is then silent and `track` null).
//  - renderShowFrame: the frame at `showTime`; times may only grow within a
//    run (the effect steps by the difference; a smaller time steps backwards).
//  - readShowFrame: the finished frame, top row first, RGB (buffer reused).
// The window's context is current throughout. The show's 800 x 600 composition
// is drawn into the largest 4:3 area of the frame (black bars outside); the
// scene textures keep their fixed sizes, so a larger frame is sharper only in
// the composite (zoom copies, glow, grain) and scaled up otherwise.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_gl.h"
#include "shell/offline_plan.h"
#include "timing/music_track.h"

extern const char* const kOfflineMusicFile;

struct OfflineShow {
    HeadlessGl gl;
    std::unique_ptr<TrackSpectrum, void (*)(TrackSpectrum*)> track{nullptr, closeTrackSpectrum};
    int width = 0, height = 0;
    PictureArea area;
    double cursorX = 400.0, cursorY = 300.0;   // screen pixels; the centre leaves the camera at rest
    std::vector<uint8_t> bottomUp;   // glReadPixels rows
    std::vector<uint8_t> topDown;    // the frame as files want it
};

// supersample > 1: the scene passes draw at that many times their size and
// average down (render/passes.h: setSceneSupersample); 1 draws as always.
bool openOfflineShow(OfflineShow& show, int width, int height, std::string& error, int supersample = 1);
void renderShowFrame(OfflineShow& show, double showTime);
const uint8_t* readShowFrame(OfflineShow& show);
// Waits until the frame is drawn (for timing).
void finishShowFrame();
const char* rendererName();
