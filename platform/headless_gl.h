// A GL compatibility context on a hidden SDL window, for tests and the
// offline modes (works with SDL's offscreen driver on Mesa, no X server).
// The context is current on return. Returns false with a message on stderr
// when no context can be made. depthBits 0 asks for no depth buffer (the
// offline show: nothing in its window is depth-tested).
#pragma once
#include "platform/gl_handles.h"

struct HeadlessGl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

bool openHeadlessGl(int width, int height, HeadlessGl& gl, int depthBits = 24);
void closeHeadlessGl(HeadlessGl& gl);
