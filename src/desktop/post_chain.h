#pragma once
// The full-screen effects after the 3D pass: ambient occlusion, bloom, depth of field,
// chromatic aberration and vignette, each switched by the scene's volume, then the tone-mapped
// composite into the window.
#include <array>
#include <memory>
#include <string>

#include "desktop/frame_scene.h"
#include "desktop/framebuffer.h"
#include "desktop/program_variants.h"
#include "desktop/shader_program.h"

namespace quorbit::desktop {

class PostChain {
 public:
  PostChain() = default;
  ~PostChain();
  /// Builds the programs; false with a reason when the driver refuses.
  [[nodiscard]] bool Init(std::string& error);
  /// Runs the effects on the resolved scene (HDR colour and depth textures of `width` x `height`)
  /// and writes display colours into framebuffer `target`, with the picture's corner at
  /// (`targetX`, `targetY`).
  void Run(const FrameScene& frame, GLuint color, GLuint depth, int width, int height, GLuint target, int targetX = 0,
           int targetY = 0);

 private:
  void FullscreenPass() const;
  void Downsample(GLuint source, int sourceW, int sourceH, Framebuffer& into, float threshold);
  void Upsample(const Framebuffer& source, Framebuffer& into, bool add);

  ShaderProgram occlusion_, boxBlur_, down_, up_;
  std::unique_ptr<ProgramVariants> composite_;  // one variant per set of effects
  Framebuffer occlusionTarget_, occlusionBlur_;
  std::array<Framebuffer, 4> bloom_;
  std::array<Framebuffer, 2> blur_;
  GLuint vao_ = 0;
};

}  // namespace quorbit::desktop
