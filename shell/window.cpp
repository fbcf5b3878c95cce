// Placeholder until the window lands.
#include "shell/window.h"

bool openWindow(const char*, int, int, int, bool) { return false; }
void closeWindow() {}
void resizeView(int, int) {}
bool initGraphics() { return true; }
void swapWindowBuffers(double) {}
bool copyTextToClipboard(const std::string&) { return false; }
