#pragma once
// A linked GLSL program built from vertex and fragment sources.
#include <string>
#include <string_view>

#include "desktop/gl_api.h"
#include "platform/math.h"

namespace quorbit::desktop {

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  /// Compiles and links; on failure returns false and puts the driver's log in `error`.
  [[nodiscard]] bool Build(std::string_view name, std::string_view vertex, std::string_view fragment, std::string& error);
  /// Makes the program current.
  void Use() const { glUseProgram(id_); }
  /// Location of a uniform (-1 when it is not used by the program).
  [[nodiscard]] GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
  /// The GL program name.
  [[nodiscard]] GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
};

}  // namespace quorbit::desktop
