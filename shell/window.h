// The demo's window: an SDL window with an OpenGL compatibility context
// (800 x 600 client area at (50, 50), or fullscreen 800 x 600), the shared
// services the other subsystems call, and the orderly shutdown.
#pragma once
#include <string>

bool openWindow(const char* title, int width, int height, int bits, bool fullscreen);
void closeWindow();
void resizeView(int width, int height);
bool initGraphics();
void swapWindowBuffers(double ignored);
bool copyTextToClipboard(const std::string& text);
