// DemoState: the one global record of the demo program (demoState). Every
// subsystem reads and writes its members directly, on the one program thread.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "assets/textures.h"
#include "platform/window_system.h"
#include "render/render_context.h"
#include "shell/frame_inputs.h"
#include "shell/player.h"
#include "timing/frame_clock.h"
#include "timing/show_time.h"

class Effect;
struct MusicPlayer;

constexpr int kVirtualKeyEscape = 0x1B;   // keys[] is indexed by Windows virtual-key codes

struct DemoState {
    // build-time settings (music and fullscreen can be changed by the setup dialog)
    bool showSetupDialog = true;
    bool fullscreen = true;
    bool musicEnabled = true;
    int32_t startSection = -4;                       // 1..5 seek on the first frame; < 0 none
    double fadeOutRate = static_cast<double>(0.8f);  // fade-out progress per second of show time
    bool writeAssetList = TOLMIRE_WRITE_ASSET_LIST;
    bool writeFpsLog = TOLMIRE_WRITE_FPS_LOG;

    // window and OpenGL
    SDL_Window* window = nullptr;              // the window
    SDL_Window* deviceContext = nullptr;       // the window (buffer swaps)
    SDL_GLContext renderingContext = nullptr;  // the window's GL context
    GlWindow glWindow;                  // the window and its GL context as the platform layer made them
    bool windowActive = true;           // false while minimised
    // display choices of the command line (the dialog chooses only fullscreen or not)
    bool nativeFullscreen = false;      // fullscreen at the desktop's own resolution, no mode change
    WindowShape windowShape = WindowShape::Framed;   // the shape the window was opened in
    int32_t windowWidth = 800;          // client area when windowed (--size); the picture keeps 4:3
    int32_t windowHeight = 600;
    bool windowResizable = false;       // --size: the window may be resized, the picture stays centred
    bool vsync = false;                 // swaps wait for the display's refresh (--vsync)

    // input (written by the window procedure)
    bool keys[256] = {};
    bool leftButton = false;
    bool rightButton = false;
    double wheel = 0.0;
    double prevMouseX = 0.0;
    double prevMouseY = 0.0;
    std::string captureText;
    std::string dataFolder;             // where the data files are read; "" : the working folder
    bool quitPosted = false;            // a close request arrived: the message loop ends
    bool escapePressed = false;         // an Escape press not yet seen by the loop

    // timing and fade-out
    FrameClock clock;
    double lastClockReading = 0.0;
    double frameDelta = 0.0;
    double showTime = 0.0;
    ShowTimeSync showSync;              // how show time follows the clock and the music (timing/show_time.h)
    int32_t frameCount = 0;
    bool fadingOut = false;
    double fadeOutStart = 0.0;
    PlayerState player;                 // pause, seeks, loop, time line (shell/player.h)

    // sound
    MusicPlayer* musicSample = nullptr;   // the loaded music and its player (timing/music)

    // show objects and records of other subsystems
    Effect* showEffect = nullptr;
    Effect* currentEffect = nullptr;
    RenderContext renderContext;
    PbufferContext pbuffer;
    FrameInputs inputs;
    AssetRegistry assets;
    std::ofstream assetList;
    double loadTime = 0.0;
    double foldTurn = 0.0;    // fold angles written by the main scene each frame
    double foldTwist = 0.0;
};

extern DemoState demoState;
