// The OpenGL headers the project draws with: the compatibility profile with
// every function prototype (Mesa's libGL exports them), and GLU.
#pragma once
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
