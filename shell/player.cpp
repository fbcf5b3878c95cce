#include "shell/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/gl.h"
#include "shell/demo_state.h"
#include "shell/offline_plan.h"
#include "shell/vec_random.h"
#include "shell/window.h"
#include "show/effect.h"
#include "timing/frame_driver.h"

namespace {
// ---- held picture ----

// Copies the window's picture area (the frame just drawn, in the back buffer)
// into the held texture. The texture is made or resized only here.
void holdPicture(PlayerState& player)
{
    GLint area[4];
    glGetIntegerv(GL_VIEWPORT, area);
    glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    if (player.heldTexture == 0) glGenTextures(1, &player.heldTexture);
    glBindTexture(GL_TEXTURE_2D, player.heldTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glReadBuffer(GL_BACK);
    if (area[2] != player.heldWidth || area[3] != player.heldHeight) {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, area[0], area[1], area[2], area[3], 0);
        player.heldWidth = area[2];
        player.heldHeight = area[3];
    } else {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, area[0], area[1], area[2], area[3]);
    }
    glPopAttrib();
    player.pictureHeld = true;
}

FreeCameraInputs freeCamera(const FrameInputs& inputs)
{
    return FreeCameraInputs{inputs.camX, inputs.camY, inputs.camZ, inputs.pointX, inputs.pointY, inputs.pointZ};
}

bool sameCamera(const FreeCameraInputs& a, const FreeCameraInputs& b)
{
    return a.camX == b.camX && a.camY == b.camY && a.camZ == b.camZ && a.pointX == b.pointX &&
           a.pointY == b.pointY && a.pointZ == b.pointZ;
}

// A frame just drawn becomes the held picture: with it the camera it was drawn
// with, the random generator before and after it, and whether the trails were
// kept before it; the trails after it are kept only if the camera moves.
void holdFrame(DemoState& state, uint32_t randomBefore, bool trailsBeforeKept)
{
    PlayerState& player = state.player;
    holdPicture(player);
    player.heldCamera = freeCamera(state.inputs);
    player.randomBeforeFrame = randomBefore;
    player.randomAfterFrame = randomState();
    player.trailsBeforeKept = trailsBeforeKept;
    player.trailsAfterKept = false;
}

// ---- glow trails ----

// Copies the whole of texture `from` into `to` through the read framebuffer
// bound; `to` is made here, once, at the size of `from`.
void copyTexture(unsigned from, unsigned& to)
{
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindTexture(GL_TEXTURE_2D, from);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (to == 0) {
        glGenTextures(1, &to);
        glBindTexture(GL_TEXTURE_2D, to);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, to);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

// The show's two glow trails (the feedback loop that runs on from frame to
// frame) copied into the textures `kept`, or back from them.
// False without the show (nothing to copy).
bool copyTrails(DemoState& state, unsigned (&kept)[2], bool keep)
{
    const auto* show = dynamic_cast<const ShowEffect*>(state.showEffect);
    if (!show) return false;
    PlayerState& player = state.player;
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glPushAttrib(GL_TEXTURE_BIT);
    if (player.trailFramebuffer == 0) glGenFramebuffers(1, &player.trailFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, player.trailFramebuffer);
    const int32_t slots[2] = {show->texBlurA, show->texBlurB};
    for (int i = 0; i < 2; ++i) {
        state.renderContext.bindTextureSlot(slots[i]);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        unsigned trail = static_cast<unsigned>(name);
        if (keep) copyTexture(trail, kept[i]);
        else copyTexture(kept[i], trail);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glPopAttrib();
    return true;
}

// The paused frame drawn again for the free camera of now and held: no time
// step, from the random numbers and the glow trails the paused frame started
// from (at the paused frame's camera it is that frame again); then the trails
// and the generator are put back as the paused frame left them, so every
// redraw starts alike and the show plays on as if none had happened. Without
// the trails from before it (not expected), a redraw starts from those after.
void redrawForCamera(DemoState& state)
{
    PlayerState& player = state.player;
    if (!player.trailsAfterKept) copyTrails(state, player.trailsAfter, true);
    player.trailsAfterKept = true;
    if (player.trailsBeforeKept) copyTrails(state, player.trailsBefore, false);
    seedRandom(player.randomBeforeFrame);
    double noStep = 0.0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ONE);
    state.showEffect->render(noStep, state.pbuffer, state.renderContext, state.inputs);
    copyTrails(state, player.trailsAfter, false);
    seedRandom(player.randomAfterFrame);
    holdPicture(player);
    player.heldCamera = freeCamera(state.inputs);
}

// Draw state for flat 2-D drawing in the picture area: everything the show may
// have left on is off; matrices and attributes are saved (restoreFlatDrawing).
void beginFlatDrawing(double width, double height)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void endFlatDrawing()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// The held picture over the whole window: black bars, the picture in its area.
void drawHeldPicture(const PlayerState& player)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (player.pictureHeld) {
        beginFlatDrawing(1.0, 1.0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, player.heldTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0); glVertex2f(0, 0);
        glTexCoord2f(1, 0); glVertex2f(1, 0);
        glTexCoord2f(1, 1); glVertex2f(1, 1);
        glTexCoord2f(0, 1); glVertex2f(0, 1);
        glEnd();
        endFlatDrawing();
    }
    glUseProgram(static_cast<GLuint>(program));
}

// ---- time line ----

// Digits, ':' and '/' as 3 x 5 pixel glyphs, rows top first, bit 2 the left column.
constexpr unsigned char kGlyphs[12][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    {0, 2, 0, 2, 0}, {1, 1, 2, 4, 4},
};
constexpr double kGlyphPixel = 2.0;     // picture units per glyph pixel (the picture is 800 x 600)
constexpr double kLineLeft = 16.0, kLineRight = 784.0;
constexpr double kLineBottom = 10.0, kLineHeight = 3.0;
constexpr double kBandHeight = 34.0;    // the darkened band the line and text sit on

void rect(double x0, double y0, double x1, double y1)
{
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
}

void drawText(const std::string& text, double x, double y)
{
    for (char c : text) {
        const int glyph = c >= '0' && c <= '9' ? c - '0' : c == ':' ? 10 : c == '/' ? 11 : -1;
        if (glyph >= 0)
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (kGlyphs[glyph][row] & (4 >> column)) {
                        const double px = x + column * kGlyphPixel, py = y + (4 - row) * kGlyphPixel;
                        rect(px, py, px + kGlyphPixel, py + kGlyphPixel);
                    }
        x += 4 * kGlyphPixel;
    }
}

void drawTimeLine(const PlayerState& player, double shown)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(0);
    beginFlatDrawing(kDefaultWidth, kDefaultHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0.0f, 0.0f, 0.0f, 0.55f);
    rect(0.0, 0.0, kDefaultWidth, kBandHeight);
    const double along = std::clamp(shown / kShowEnd, 0.0, 1.0);
    const double split = kLineLeft + along * (kLineRight - kLineLeft);
    glColor4f(0.35f, 0.35f, 0.35f, 1.0f);
    rect(split, kLineBottom, kLineRight, kLineBottom + kLineHeight);
    glColor4f(0.95f, 0.85f, 0.45f, 1.0f);
    rect(kLineLeft, kLineBottom, split, kLineBottom + kLineHeight);
    glColor4f(0.8f, 0.8f, 0.8f, 1.0f);
    for (const ShowSection& section : showSections()) {
        const double x = kLineLeft + section.from / kShowEnd * (kLineRight - kLineLeft);
        rect(x - 0.5, kLineBottom - 3.0, x + 0.5, kLineBottom + kLineHeight + 3.0);
    }
    rect(kLineRight - 0.5, kLineBottom - 3.0, kLineRight + 0.5, kLineBottom + kLineHeight + 3.0);
    // paused: two bars; playing: nothing
    const double textY = kLineBottom + kLineHeight + 6.0;
    if (player.paused) {
        rect(kLineLeft, textY, kLineLeft + 3.0, textY + 10.0);
        rect(kLineLeft + 6.0, textY, kLineLeft + 9.0, textY + 10.0);
    }
    drawText(formatShowClock(shown) + "/" + formatShowClock(kShowEnd), kLineLeft + 16.0, textY);
    glEnd();
    endFlatDrawing();
    glUseProgram(static_cast<GLuint>(program));
}

// ---- seeking ----

// One frame of the show at `showTime`, stepped as an offline run steps it.
void stepShowTo(DemoState& state, const MusicSource& music, double showTime)
{
    double cursorX = 0.0, cursorY = 0.0;
    showCursorPosition(cursorX, cursorY);
    state.frameDelta = showTime - state.showTime;
    state.frameCount += 1;
    updateFreeCamera(state, cursorX, cursorY);
    state.showTime += state.frameDelta;
    if (state.musicEnabled) music.spectrumAt(state.showTime, state.inputs.spectrum);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ONE);
    if (state.showEffect)
        state.showEffect->render(state.frameDelta, state.pbuffer, state.renderContext, state.inputs);
    state.prevMouseX = cursorX;
    state.prevMouseY = cursorY;
}

// The show starts over from time 0 as a still does, so that the warm-up's
// frames (and the one at the target) are the still's own.
void beginSeek(DemoState& state, const MusicSource& music, double target)
{
    PlayerState& player = state.player;
    if (target > kShowEnd) {
        if (!player.loop) {   // past the end: the show ends as Escape ends it, through the fade-out
            state.fadingOut = true;
            state.fadeOutStart = state.showTime;
            return;
        }
        target = 0.0;
    }
    target = std::max(0.0, target);
    if (state.musicEnabled) music.pause();
    player.seeking = true;
    player.seekTarget = target;
    player.warmUpStart = warmUpStart(target, kSeekFps);
    player.warmUpFrames = warmUpFrameCount(player.warmUpStart, target, kSeekFps);
    player.warmUpDone = 0;
    double zero = 0.0;
    if (state.showEffect) state.showEffect->setTime(zero);
    state.showTime = 0.0;
}

// Draws the next warm-up frame, or the frame at the target; true when landed.
bool stepSeek(DemoState& state, const MusicSource& music)
{
    PlayerState& player = state.player;
    if (player.warmUpDone < player.warmUpFrames) {
        stepShowTo(state, music, gridTime(player.warmUpStart, kSeekFps, player.warmUpDone));
        ++player.warmUpDone;
        return false;
    }
    stepShowTo(state, music, player.seekTarget);
    player.seeking = false;
    if (state.musicEnabled) {
        music.playFrom(player.seekTarget);
        if (!player.paused) music.resume();
    }
    reanchorShow(state, player.seekTarget, state.clock.now());   // the time spent seeking is not show time
    return true;
}

void resume(DemoState& state, const MusicSource& music)
{
    PlayerState& player = state.player;
    player.paused = false;
    if (player.seeking) return;   // the landing resumes the music
    player.pictureHeld = false;
    if (state.musicEnabled) music.resume();
    reanchorShow(state, state.showTime, state.clock.now());   // the pause is not show time
}

void holdStill(DemoState& state)
{
    double cursorX = 0.0, cursorY = 0.0;
    showCursorPosition(cursorX, cursorY);
    updateFreeCamera(state, cursorX, cursorY);   // the capture text follows the cursor while paused
    state.prevMouseX = cursorX;
    state.prevMouseY = cursorY;
    if (state.showEffect && !sameCamera(freeCamera(state.inputs), state.player.heldCamera)) redrawForCamera(state);
    drawHeldPicture(state.player);
}
}

bool playerKeyDown(DemoState& state, int virtualKey)
{
    PlayerState& player = state.player;
    const double from = player.seekRequested ? player.seekRequest : player.seeking ? player.seekTarget : state.showTime;
    if (virtualKey == kVirtualKeyLeft || virtualKey == kVirtualKeyRight || virtualKey == kVirtualKeyPageUp ||
        virtualKey == kVirtualKeyPageDown)
        player.lastSeekKey = state.clock.now();
    switch (virtualKey) {
    case kVirtualKeySpace: player.pauseToggleRequested = !player.pauseToggleRequested; return true;
    case kVirtualKeyTimeLine: player.timeLineShown = !player.timeLineShown; return true;
    case kVirtualKeyHome: requestSeek(state, 0.0); return true;
    case kVirtualKeyLeft: requestSeek(state, from - kShortSeek); return true;
    case kVirtualKeyRight: requestSeek(state, from + kShortSeek); return true;
    case kVirtualKeyPageUp: requestSeek(state, from - kLongSeek); return true;
    case kVirtualKeyPageDown: requestSeek(state, from + kLongSeek); return true;
    default: return false;
    }
}

bool playerKeyRepeat(DemoState& state, int virtualKey)
{
    switch (virtualKey) {
    case kVirtualKeySpace: case kVirtualKeyTimeLine: case kVirtualKeyHome: return true;   // toggles: once per press
    case kVirtualKeyLeft: case kVirtualKeyRight: case kVirtualKeyPageUp: case kVirtualKeyPageDown: {
        const double now = state.clock.now();
        PlayerState& player = state.player;
        if (player.lastSeekKey >= 0.0 && now - player.lastSeekKey < kSeekRepeatInterval && now >= player.lastSeekKey)
            return true;
        return playerKeyDown(state, virtualKey);
    }
    default: return false;
    }
}

void endSeekAtOnce(DemoState& state, const MusicSource& music)
{
    PlayerState& player = state.player;
    if (!player.seeking) return;
    player.seeking = false;
    double target = player.seekTarget;
    if (state.showEffect) state.showEffect->setTime(target);
    if (state.musicEnabled) {
        music.playFrom(player.seekTarget);
        if (!player.paused) music.resume();
    }
    reanchorShow(state, player.seekTarget, state.clock.now());
}

void followMusicAfterRestore(DemoState& state, const MusicSource& music)
{
    if (!state.musicEnabled || state.player.seeking || state.player.paused || music.frequency() == 0.0 ||
        music.finished())
        return;
    const double heard = music.time();
    if (heard <= state.showTime) return;
    if (auto* show = dynamic_cast<ShowEffect*>(state.showEffect)) {
        double effectTime = show->time + (heard - state.showTime);
        show->setTime(effectTime);
    }
    reanchorShow(state, heard, state.clock.now());
}

void requestSeek(DemoState& state, double showTime)
{
    if (state.fadingOut) return;
    state.player.seekRequested = true;
    state.player.seekRequest = std::max(0.0, showTime);
}

bool runPlayerFrame(DemoState& state, const MusicSource& music)
{
    PlayerState& player = state.player;
    if (state.fadingOut) {
        player.seekRequested = false;
        if (player.paused) resume(state, music);
    }
    // Nothing shown yet (--start): the seek begins before any frame.
    if (player.seekRequested && state.frameCount == 0) {
        player.seekRequested = false;
        beginSeek(state, music, player.seekRequest);
    }
    const bool holding = !player.seeking && player.paused && player.pictureHeld;
    // A frame drawn now may become the held one: what it starts from is kept.
    const uint32_t randomBefore = randomState();
    const bool trailsKept =
        !holding && (player.paused || player.pauseToggleRequested) && copyTrails(state, player.trailsBefore, true);
    bool shownFrame = false;   // the back buffer holds a show frame to keep
    if (player.seeking) shownFrame = stepSeek(state, music);
    else if (holding) holdStill(state);
    else {
        driveFrame();
        shownFrame = true;
    }

    if (player.pauseToggleRequested) {
        player.pauseToggleRequested = false;
        if (player.paused) resume(state, music);
        else {
            player.paused = true;
            if (!player.seeking) player.pictureHeld = false;   // a seek keeps showing its picture
            if (state.musicEnabled) music.pause();
        }
    }
    if (shownFrame && (player.paused || player.seekRequested)) holdFrame(state, randomBefore, trailsKept);
    if (player.seekRequested) {
        player.seekRequested = false;
        beginSeek(state, music, player.seekRequest);
    }
    if (player.seeking) {
        if (!shownFrame) drawHeldPicture(player);   // a warm-up frame is never shown
        return false;
    }
    if (!player.paused) player.pictureHeld = false;
    return true;
}

void drawPlayerOverlays(DemoState& state)
{
    const PlayerState& player = state.player;
    if (!player.timeLineShown && !player.seeking) return;
    drawTimeLine(player, player.seeking ? player.seekTarget : state.showTime);
}

std::string formatShowClock(double seconds)
{
    const long whole = seconds > 0.0 ? static_cast<long>(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
