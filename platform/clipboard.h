// The clipboard (8-bit text).
//  - setClipboardText: puts the text on the clipboard (an empty text too);
//    true on success. The text is also kept for the hand-over below.
//  - handOverClipboard: called just before the process ends (an exit hook
//    does it). X11 drops a clipboard whose owner exits, so a small helper
//    program, demo-clipboard beside the running program, takes the text over:
//    started fresh (no copy of this process), in "/", with the text on a pipe.
//    It hands the text to a clipboard manager when one really keeps a copy,
//    and otherwise serves it itself until another program owns the clipboard
//    (five minutes at most). Waits at most `limitMs` milliseconds for the
//    helper to own the clipboard, then returns. On Wayland the helper works
//    through XWayland (DISPLAY), whose window manager passes the X clipboard
//    on to Wayland programs; there setClipboardText leaves the text to the
//    helper alone. Without XWayland the text stays only where the compositor
//    keeps clipboards of ended programs (weston does). Does nothing when no
//    non-empty text was set or no desktop display is in use
//    (desktopDisplayInUse, platform/platform.h), and says on stderr when the
//    text could not be kept.
#pragma once
#include <string>

bool setClipboardText(const std::string& text);
void handOverClipboard(int limitMs);
