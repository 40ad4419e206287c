#pragma once
// A family of GLSL programs that differ only by compile-time switches (#define lines), built on
// first use. A software rasteriser runs both sides of a branch, so a switch compiled in costs
// nothing where a uniform flag would cost every pixel.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "desktop/shader_program.h"

namespace quorbit::desktop {

class ProgramVariants {
 public:
  /// `defines(key)` returns the #define lines of a variant; sources come without #version.
  ProgramVariants(std::string name, std::string vertex, std::string fragment,
                  std::function<std::string(uint32_t)> defines);
  /// The program of a variant, built now if needed; nullptr when the driver refused it.
  ShaderProgram* Get(uint32_t key);
  /// Builds a variant now; false with the driver's reason.
  [[nodiscard]] bool Build(uint32_t key, std::string& error);

 private:
  std::string name_, vertex_, fragment_;
  std::function<std::string(uint32_t)> defines_;
  std::unordered_map<uint32_t, std::unique_ptr<ShaderProgram>> programs_;
};

}  // namespace quorbit::desktop
