/*
 * Runs one frame of the show on the global demoState, with the music reached through the
 * replaceable function table frameMusic. The clock reading becomes frameDelta, the music corrects
 * it, and only then is it added to showTime, by which the show's end and the fade are judged.
 * Rendering comes before the section seek and the fade, so a seek shows from the next frame and
 * the darkening lies over the finished picture. endShow ends the process, either past the show's
 * end or after a completed fade.
 */
#include "timing/frame_driver.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/window_system.h"
#include "render/gl.h"
#include "render/quads.h"
#include "shell/demo_state.h"
#include "shell/player.h"
#include "shell/window.h"
#include "show/effect.h"
#include "timing/music.h"

namespace {
constexpr double kMinimumFrameTime = static_cast<double>(1e-5f);   // bound of the logged frame rate
constexpr double kCursorCentreX = 400.0;                           // screen pixels
constexpr double kCursorCentreY = 300.0;
constexpr double kHorizontalScale = 0.0175;                        // per pixel: camX, pointX
constexpr double kVerticalScale = 0.023333333333333334;            // per pixel: camY, pointY
constexpr double kSectionStarts[] = {32.2, 74.1, 130.0, 209.0, 296.88};   // sections 1..5

void logFrameRate(DemoState& state)
{
    // A frameDelta of 0 is possible after a backward clock step and would divide by zero; the
    // bound caps the logged rate near 100000.
    const double frameTime = kMinimumFrameTime > state.frameDelta ? kMinimumFrameTime : state.frameDelta;
    state.renderContext.fpsLog.record(1.0 / frameTime, state.showTime, 0);
}

// The window's context is current; the effect leaves it current again.
void renderFrame(DemoState& state)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ONE);
    if (state.showEffect)
        state.showEffect->render(state.frameDelta, state.pbuffer, state.renderContext, state.inputs);
}

// Multiplies every pixel of the finished frame by (1 - grey).
void darkenFrame(double grey)
{
    // save
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    // set: a view-filling square that scales the colour already drawn
    glLoadIdentity();
    gluLookAt(0, 3, 0, 0, 0, 0, 0, 0, 1);
    glScalef(1.0f, 1.0f, 0.7f);
    glEnable(GL_BLEND);
    // GL_ZERO drops the square's own colour, which serves only as a factor: with g 0.25 a drawn
    // channel of 0.8 becomes 0.6, and g 1 gives black.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);   // the scene's depth must not hide any part of the square
    glDisable(GL_FOG);
    const float g = static_cast<float>(grey);
    glColor3f(g, g, g);
    const double angle = 0.0, halfSize = 50.0;
    drawBillboard(angle, halfSize, halfSize);
    // restore
    glPopMatrix();
    glPopAttrib();
}

}

[[noreturn]] void endShow(DemoState& state, bool withCapture)
{
    // Nothing recorded: the user's clipboard stays as it was.
    if (withCapture && !state.captureText.empty()) copyTextToClipboard(state.captureText);
    closeWindow();
    if (state.musicEnabled) frameMusic.stop();   // the sound's last moments play out after the picture
    endProcess(0);
}

MusicSource defaultMusicSource()
{
    // The order must match the fields of MusicSource: seek, playFrom and setVolume share one
    // signature, so a swap would still compile.
    return {musicTime,     musicFrequency,  musicFinished,  copySpectrum,          seekMusic,
            playMusicFrom, keepMusicDevice, setMusicVolume, stopMusicAfterPlayOut, pauseMusic,
            resumeMusic,   musicSpectrumAt};
}

MusicSource frameMusic = defaultMusicSource();

void measureFrameTime(DemoState& state, double clockReading)
{
    state.frameDelta = clockReading - state.lastClockReading;
    // Stored even when the clock went back: a step from 10.0 to 9.0 gives 0, and a next reading of
    // 9.02 gives 0.02.
    state.lastClockReading = clockReading;
    if (state.frameDelta < 0.0) state.frameDelta = 0.0;
}

void followMusic(DemoState& state, const MusicSource& music, bool deviceWorks)
{
    MusicReading reading;
    reading.usable = state.musicEnabled && deviceWorks && music.frequency() != 0.0 && !music.finished();
    if (reading.usable) reading.time = music.time();
    const ShowTimeStep step = showTimeStep(state.showSync, state.showTime, state.frameDelta, reading, state.fadingOut);
    state.frameDelta = step.frameDelta;
    // A negative musicSeek leaves the music where it is.
    if (step.musicSeek >= 0.0) music.playFrom(step.musicSeek);
}

void advanceShowTime(DemoState& state, double clockReading, const MusicSource& music)
{
    measureFrameTime(state, clockReading);
    const bool deviceWorks = !state.musicEnabled || music.keepDevice(state.showTime, clockReading);
    followMusic(state, music, deviceWorks);
}

void reanchorShow(DemoState& state, double showTime, double clockReading)
{
    state.showTime = showTime;
    // Without this the next measureFrameTime would count the whole time spent paused as one frame.
    state.lastClockReading = clockReading;
    reanchorShowTime(state.showSync);
}

void updateFreeCamera(DemoState& state, double cursorX, double cursorY)
{
    FrameInputs& inputs = state.inputs;
    if (!state.leftButton) {
        inputs.camX = (cursorX - kCursorCentreX) * kHorizontalScale;
        inputs.camY = (cursorY - kCursorCentreY) * kVerticalScale;
        inputs.camZ = state.wheel;
        return;
    }
    if (state.rightButton) {
        // The centre cancels out, so only the movement since the last frame counts: 400 to 410
        // adds 0.175 to pointX.
        inputs.pointX += (cursorX - kCursorCentreX) * kHorizontalScale - (state.prevMouseX - kCursorCentreX) * kHorizontalScale;
        inputs.pointY += (cursorY - kCursorCentreY) * kVerticalScale - (state.prevMouseY - kCursorCentreY) * kVerticalScale;
    }
    inputs.pointZ = state.wheel;
}

void seekStartSection(DemoState& state, const MusicSource& music)
{
    // driveFrame counts the frame before calling this, so the first one is 1, not 0.
    if (state.frameCount != 1 || state.startSection < 0) return;
    // Values outside 1 to 5, such as 0, keep show time and only move the music to it.
    if (state.startSection >= 1 && state.startSection <= 5) state.showTime = kSectionStarts[state.startSection - 1];
    music.seek(state.showTime);   // harmless when the music never started
    reanchorShowTime(state.showSync);
}

double fadeOutGrey(const DemoState& state)
{
    // With a start of 100 and a rate of 0.5, show time 101 gives 0.5, and 102 or later gives 1.
    return std::clamp((state.showTime - state.fadeOutStart) * state.fadeOutRate, 0.0, 1.0);
}

bool showIsOver(const DemoState& state) { return state.showTime > kShowEnd; }

bool fadeOutComplete(double grey) { return grey > kFadeOutComplete; }

void driveFrame()
{
    DemoState& state = demoState;
    double cursorX = 0.0, cursorY = 0.0;
    showCursorPosition(cursorX, cursorY);
    advanceShowTime(state, state.clock.now(), frameMusic);
    if (state.writeFpsLog) logFrameRate(state);
    state.frameCount += 1;
    updateFreeCamera(state, cursorX, cursorY);
    state.showTime += state.frameDelta;
    if (state.musicEnabled) frameMusic.copySpectrum(state.inputs.spectrum);
    renderFrame(state);
    seekStartSection(state, frameMusic);
    if (showIsOver(state)) {
        // A fade in progress overrides the loop, so the show ends here rather than starting again.
        if (!state.player.loop || state.fadingOut) endShow(state, false);
        requestSeek(state, 0.0);   // --loop: the player starts the show again, music and all
    }
    if (state.fadingOut) {
        const double grey = fadeOutGrey(state);
        // setVolume takes the darkness, not the loudness: 0 is full volume, 1 is silence.
        if (state.musicEnabled) frameMusic.setVolume(grey);
        darkenFrame(grey);
        if (fadeOutComplete(grey)) endShow(state, true);
    }
    // Stored last, since updateFreeCamera needs the previous frame's position for its drag.
    state.prevMouseX = cursorX;
    state.prevMouseY = cursorY;
}
