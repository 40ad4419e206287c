/*
 * Build compiles both stages, links them and replaces id_ only once everything has succeeded, so a
 * failed rebuild leaves the earlier program usable. Building and destroying both need the GL
 * context current.
 */
#include "desktop/shader_program.h"

#include <vector>

namespace quorbit::desktop {
namespace {

GLuint Compile(GLenum type, std::string_view source, std::string& error) {
  const GLuint s = glCreateShader(type);
  const char* text = source.data();
  // A string_view need not end in a null character, so GL gets the length explicitly.
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(s, 1, &text, &length);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte, so an empty log still reads as an empty C string.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetShaderInfoLog(s, len, nullptr, log.data());
    error.assign(log.data());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
  if (id_) glDeleteProgram(id_);
}

bool ShaderProgram::Build(std::string_view name, std::string_view vertex, std::string_view fragment, std::string& error) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) {
    error = std::string(name) + " vertex shader: " + error;
    return false;
  }
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    // The vertex shader already exists here and would leak without this.
    glDeleteShader(vs);
    error = std::string(name) + " fragment shader: " + error;
    return false;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion; GL frees them when the program itself goes, on
  // success and link failure alike.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetProgramInfoLog(p, len, nullptr, log.data());
    error = std::string(name) + " link: " + log.data();
    glDeleteProgram(p);
    return false;
  }
  if (id_) glDeleteProgram(id_);
  id_ = p;
  return true;
}

}  // namespace quorbit::desktop
