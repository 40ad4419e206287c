/*
 * Compiles one pair of shader sources into a separate program for each key, on first demand. Build
 * stores its result in a map, a refusal as null, so a key is compiled at most once; Get asks the
 * map first and falls back on Build.
 */
#include "desktop/program_variants.h"

#include <utility>

#include "desktop/shaders_scene.h"

namespace quorbit::desktop {

ProgramVariants::ProgramVariants(std::string name, std::string vertex, std::string fragment,
                                 std::function<std::string(uint32_t)> defines)
    : name_(std::move(name)), vertex_(std::move(vertex)), fragment_(std::move(fragment)), defines_(std::move(defines)) {}

bool ProgramVariants::Build(uint32_t key, std::string& error) {
  if (auto it = programs_.find(key); it != programs_.end()) return it->second != nullptr;
  // GLSL wants the #version line first; the defines precede the common code so that it can test
  // them too.
  const std::string head = std::string(shaders::kVersion) + defines_(key) + shaders::kCommon;
  auto program = std::make_unique<ShaderProgram>();
  if (!program->Build(name_, head + vertex_, head + fragment_, error)) {
    programs_.emplace(key, nullptr);  // do not try again every frame
    return false;
  }
  programs_.emplace(key, std::move(program));
  return true;
}

ShaderProgram* ProgramVariants::Get(uint32_t key) {
  if (auto it = programs_.find(key); it != programs_.end()) return it->second.get();
  std::string ignored;
  (void)Build(key, ignored);
  // Build has left an entry either way, null after a refusal.
  return programs_[key].get();
}

}  // namespace quorbit::desktop
