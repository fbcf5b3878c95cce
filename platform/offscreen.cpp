#include "platform/offscreen.h"

#include <SDL.h>

#include "render/gl.h"

namespace {

// Builds the framebuffer object in the context that is current (the new one)
// and leaves it bound. Returns 0 when it is incomplete. Colour only: nothing
// drawn offscreen is depth-tested, and without a depth buffer llvmpipe skips
// the tiles that a later opaque draw covers.
GLuint makeBoundFramebuffer(int width, int height)
{
    GLuint colour = 0;
    GLuint framebuffer = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        return 0;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return framebuffer;
}

}  // namespace

bool createOffscreenSurface(int width, int height, OffscreenSurface& surface)
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext windowContext = SDL_GL_GetCurrentContext();
    if (!window || !windowContext) return false;

    // The new context shares objects with the window's; the attribute is put
    // back so later contexts are made as before.
    int shared = 0;
    SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &shared);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);   // current on success
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shared);
    if (!context) {
        SDL_GL_MakeCurrent(window, windowContext);
        return false;
    }

    // offscreen context current: its framebuffer object, bound for good
    GLuint framebuffer = makeBoundFramebuffer(width, height);
    SDL_GL_MakeCurrent(window, windowContext);   // window context current again
    if (framebuffer == 0) {
        SDL_GL_DeleteContext(context);
        return false;
    }
    surface.window = window;
    surface.context = context;
    surface.windowContext = windowContext;
    surface.framebuffer = framebuffer;
    return true;
}

void makeGlContextCurrent(SDL_Window* window, SDL_GLContext context)
{
    if (!window || !context) return;
    SDL_GL_MakeCurrent(window, context);
}

SDL_Window* currentGlWindow() { return SDL_GL_GetCurrentWindow(); }
SDL_GLContext currentGlContext() { return SDL_GL_GetCurrentContext(); }
