// The offscreen surface: a second SDL GL context, created on the window of the
// current context with SDL_GL_SHARE_WITH_CURRENT_CONTEXT (so textures, display
// lists, renderbuffers and programs are shared), which owns a framebuffer
// object of width x height (RGBA8 colour, no depth or stencil buffer). The framebuffer
// object is made and bound once, in the new context, and stays bound there:
// whatever that context draws lands in it.
//
//  - createOffscreenSurface: needs a current GL context (the window's). On
//    success the window's context is current again and true is returned; when
//    there is no current context, the context cannot be made or the framebuffer
//    is incomplete, nothing is left behind and false is returned (no message).
//  - makeGlContextCurrent: SDL_GL_MakeCurrent; a no-op when the pair is already
//    current (SDL checks), harmless with null arguments (nothing happens).
//  - currentGlWindow / currentGlContext: the current pair (null when none).
#pragma once
#include <cstdint>

#include "platform/gl_handles.h"

struct OffscreenSurface {
    SDL_Window* window = nullptr;           // the window both contexts draw on
    SDL_GLContext context = nullptr;        // the offscreen surface's context
    SDL_GLContext windowContext = nullptr;  // the context that was current at creation
    uint32_t framebuffer = 0;        // framebuffer object, bound in `context`
};

bool createOffscreenSurface(int width, int height, OffscreenSurface& surface);
void makeGlContextCurrent(SDL_Window* window, SDL_GLContext context);
SDL_Window* currentGlWindow();
SDL_GLContext currentGlContext();
