// The clipboard (8-bit text).
//  - setClipboardText: puts the text on the clipboard (an empty text too);
//    true on success. On X11 the text lives only as long as a program serves
//    it, so the text is also kept for the hand-over below.
//  - handOverClipboard: called just before the process ends (an exit hook
//    does it). With a clipboard manager running, the manager takes a copy
//    (SAVE_TARGETS; waits at most `limitMs` milliseconds). Without one, a
//    detached helper process keeps serving the text until another program
//    takes the clipboard over (five minutes at most), and this returns at once.
//    Does nothing when no text was set or no X display is reachable.
#pragma once
#include <string>

bool setClipboardText(const std::string& text);
void handOverClipboard(int limitMs);
