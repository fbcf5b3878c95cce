/*
 * Builds a GL context on a hidden SDL window step by step: video, attributes, window, context. The
 * attributes come before the window because SDL chooses its pixel format from them. The caller's
 * struct is filled only at the end, so a failed open leaves it unchanged.
 */
#include "platform/headless_gl.h"

#include <SDL.h>

#include <cstdio>

bool openHeadlessGl(int width, int height, HeadlessGl& gl, int depthBits)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("headless", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "GL context: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    gl.window = window;
    gl.context = context;
    return true;
}

void closeHeadlessGl(HeadlessGl& gl)
{
    // The context goes before its window; clearing the struct makes a second call do nothing.
    if (gl.context) SDL_GL_DeleteContext(gl.context);
    if (gl.window) SDL_DestroyWindow(gl.window);
    gl = HeadlessGl{};
}
