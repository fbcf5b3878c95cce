// The window system's handles as the rest of the program holds them: SDL's
// window and GL context types, named without including SDL's headers (SDL
// declares its GL context as an untyped pointer, and so does this).
#pragma once

struct SDL_Window;
typedef void* SDL_GLContext;
