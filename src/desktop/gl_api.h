#pragma once
// The OpenGL 3.3 core entry points, loaded by GLEW once a context exists; in the browser the
// same calls are WebGL 2's, through the GLES 3 header.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// WebGL 2 has no multisampled textures: there the renderer resolves a multisampled scene into
// plain textures before the effects read it, never asks for the texture sample limits and never
// takes the paths that sample such textures; the names exist so the one code path compiles.
#define GL_TEXTURE_2D_MULTISAMPLE 0x9100
#define GL_MAX_COLOR_TEXTURE_SAMPLES 0x910E
#define GL_MAX_DEPTH_TEXTURE_SAMPLES 0x910F
inline void glTexImage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean) {}
// 32-bit depth is a float format there.
#define GL_DEPTH_COMPONENT32 GL_DEPTH_COMPONENT32F
// GLES names the one draw buffer through the list call.
inline void glDrawBuffer(GLenum buffer) { glDrawBuffers(1, &buffer); }
#else
#include <GL/glew.h>
#endif
