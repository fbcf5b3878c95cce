// The live show as a player: pause, seek, start anywhere, loop, a time line.
// Keys (Windows virtual-key codes, recorded by the window procedure):
//   Space       pause / resume: the picture holds, the glow trails do not run
//               on, the music holds its sample; the free camera and the
//               middle-click capture go on: when the camera moves, the paused
//               frame is drawn again for it (no time step, from the trails
//               and random numbers the paused frame had) and held instead
//   Left/Right  5 s back / forward    PageUp/PageDown  30 s back / forward
//   Home        the start             T   the time line on / off (off at start)
// A seek lands on the picture an offline still of that time shows: the show
// is rebuilt the way a still is (its warm-up frames from 1.5 s before, on the
// 60 fps grid, drawn but not shown; the held picture and the time line stay on
// the screen meanwhile), then the music plays on from there. Seeking past the
// end ends the show through the fade-out (with --loop: back to the start); seeks
// are ignored once the Escape fade-out has begun. Escape while paused plays
// on, so that the fade-out runs its course.
//  - playerKeyDown: takes one key press; false for keys that are not the player's.
//  - playerKeyRepeat: a held key's auto-repeat: the toggles (Space, T) and
//    Home ignore it; a held seek key seeks again at most every
//    kSeekRepeatInterval of the clock, a pace a person can follow.
//  - endSeekAtOnce: a seek under way lands on its target at once, without the
//    rest of its warm-up (Escape does not wait for it).
//  - followMusicAfterRestore: the window back from minimised: show time (and
//    the effect's) jumps to the music heard, so the picture is at the music's
//    time at once instead of running fast to catch up.
//  - requestSeek: asks for a seek to a show time (the loop takes it up).
//  - runPlayerFrame: the loop's frame: a seek step, the held picture, or the
//    frame driver's next frame; then the pause taken up, the held picture
//    kept. Returns false when it drew nothing the fade-out may start over.
//  - drawPlayerOverlays: the time line, over everything, when shown or seeking.
//  - formatShowClock: "m:ss" (whole seconds, rounded down; negative as 0).
#pragma once
#include <cstdint>
#include <string>

struct DemoState;
struct MusicSource;

// The frame inputs the free camera sets (the mouse, the wheel, the drag).
struct FreeCameraInputs {
    double camX = 0.0, camY = 0.0, camZ = 0.0, pointX = 0.0, pointY = 0.0, pointZ = 0.0;
};

struct PlayerState {
    bool loop = false;            // --loop: the end starts the show again at 0
    double startTime = 0.0;       // --start: the first frame's show time
    bool timeLineShown = false;   // T
    bool paused = false;
    bool pictureHeld = false;     // the held picture is the frame paused on
    bool pauseToggleRequested = false;   // Space pressed, not yet taken up by the loop
    bool wasActive = true;        // the window was active (not minimised) at the last loop pass
    double lastSeekKey = -1.0;    // clock reading of the last seek key taken (repeats are paced from it)
    // a seek request not yet taken up by the loop
    bool seekRequested = false;
    double seekRequest = 0.0;
    // a seek in progress: warm-up frames from warmUpStart, then the target
    bool seeking = false;
    double seekTarget = 0.0;
    double warmUpStart = 0.0;
    long warmUpFrames = 0;
    long warmUpDone = 0;
    // the held picture (GL texture of the window's picture area)
    unsigned heldTexture = 0;
    int heldWidth = 0, heldHeight = 0;
    // the free camera while paused: the camera inputs the held picture was
    // drawn with; the random generator and the glow trails before the frame
    // it shows (the trails copied before a frame that may be held) and after
    // it (copied at the first redraw); a redraw starts from the first and
    // puts the second back, so that redraws never run the trails on
    FreeCameraInputs heldCamera;
    uint32_t randomBeforeFrame = 1, randomAfterFrame = 1;
    bool trailsBeforeKept = false, trailsAfterKept = false;
    unsigned trailsBefore[2] = {}, trailsAfter[2] = {};
    unsigned trailFramebuffer = 0;
};

constexpr int kVirtualKeySpace = 0x20;
constexpr int kVirtualKeyPageUp = 0x21;
constexpr int kVirtualKeyPageDown = 0x22;
constexpr int kVirtualKeyHome = 0x24;
constexpr int kVirtualKeyLeft = 0x25;
constexpr int kVirtualKeyRight = 0x27;
constexpr int kVirtualKeyTimeLine = 'T';
constexpr double kShortSeek = 5.0;     // seconds, Left / Right
constexpr double kLongSeek = 30.0;     // seconds, Page Up / Page Down
constexpr double kSeekFps = 60.0;      // the grid of a seek's warm-up (the still's default)

constexpr double kSeekRepeatInterval = 0.25;   // seconds between the seeks of a held seek key

bool playerKeyDown(DemoState& state, int virtualKey);
bool playerKeyRepeat(DemoState& state, int virtualKey);
void endSeekAtOnce(DemoState& state, const MusicSource& music);
void followMusicAfterRestore(DemoState& state, const MusicSource& music);
void requestSeek(DemoState& state, double showTime);
bool runPlayerFrame(DemoState& state, const MusicSource& music);
void drawPlayerOverlays(DemoState& state);
std::string formatShowClock(double seconds);
