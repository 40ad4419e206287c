#pragma once
// The OpenGL 3.3 core entry points, loaded by GLEW once a context exists.
#include <GL/glew.h>
