// The screensaver's loop: messages first, then one frame, the quit test, the swap.
#include "screensaver/screensaver.h"

namespace screensaver {

int runSaverLoop(ScreensaverState& state, SaverLoopHost& host)
{
    WindowMessage message;
    while (!host.endRequested()) {
        if (host.takeMessage(message)) {
            if (message.kind == MessageKind::Close) break;
            host.handleMessage(message);
            continue;
        }
        if (state.windowActive) host.drawFrame();
        if (state.quitRequested) break;   // the frame in which the quit is seen is never shown
        if (state.windowActive)
            host.showFrame();
        else
            host.idle();
    }
    return 0;   // every normal end: key, cursor, close request or termination signal
}
}
