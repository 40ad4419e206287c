#pragma once
// The full-screen effects after the 3D pass: ambient occlusion, bloom, depth of field,
// chromatic aberration and vignette, each switched by the scene's volume, then the tone-mapped
// composite into the window. Occlusion is drawn at half size, the blurs at a quarter and less;
// the composite reads them all in one full-size pass.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "desktop/frame_scene.h"
#include "desktop/framebuffer.h"
#include "desktop/lens_shift.h"
#include "desktop/program_variants.h"
#include "desktop/shader_program.h"

namespace quorbit::desktop {

/// What the 3D pass leaves for the effects: colour (HDR) and depth textures of `width` x
/// `height`, multisampled with `samples` samples a pixel (0: single-sampled).
struct SceneTextures {
  GLuint color = 0;
  GLuint depth = 0;
  int samples = 0;
  int width = 1;
  int height = 1;
};

class PostChain {
 public:
  PostChain() = default;
  ~PostChain();
  /// Builds the programs; false with a reason when the driver refuses.
  [[nodiscard]] bool Init(std::string& error);
  /// Runs the effects on the scene and writes display colours into framebuffer `target`, with
  /// the picture's corner at (`targetX`, `targetY`). A multisampled scene is resolved on the way.
  /// False when the driver refused one of the effects' own targets: nothing was written then.
  [[nodiscard]] bool Run(const FrameScene& frame, const SceneTextures& scene, GLuint target, int targetX = 0,
                         int targetY = 0);

 private:
  void FullscreenPass() const;
  // Each pass is false when the driver refused its target.
  [[nodiscard]] bool Occlusion(const FrameScene& frame, const SceneTextures& scene);
  [[nodiscard]] bool Split(const SceneTextures& scene, bool occlusion);
  [[nodiscard]] bool BloomLevels();
  [[nodiscard]] bool Finish(bool bloom);

  ShaderProgram down_;
  ShaderProgram wideLevel_;
  std::unique_ptr<ProgramVariants> occlusion_;  // one variant per scene sample count
  std::unique_ptr<ProgramVariants> split_;      // with and without occlusion, per sample count
  std::unique_ptr<ProgramVariants> finish_;     // with and without bloom
  std::unique_ptr<ProgramVariants> composite_;  // one variant per set of effects and sample count
  Framebuffer occlusionTarget_;
  Framebuffer quarter_;                  // the plain quarter-size picture (occlusion in alpha) and its bright part
  Framebuffer wide_;                     // the bloom's levels at an eighth, a sixteenth, a 32nd
  std::array<PixelBox, 3> wideRects_{};  // where each of them lies in it
  Framebuffer finished_;                 // the depth-of-field blur and the bloom, at quarter size
  std::vector<PixelBox> stillBoxes_, shiftedBoxes_;  // the lens split, kept to reuse their storage
  GLuint vao_ = 0;
};

}  // namespace quorbit::desktop
