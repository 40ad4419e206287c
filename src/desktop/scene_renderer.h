#pragma once
// The 3D pass: shadow map, background, lit items (one instanced draw per shape), their outline
// shells, particle sprites and blended items, into whatever framebuffer is bound.
#include <array>
#include <memory>
#include <string>

#include "desktop/frame_scene.h"
#include "desktop/framebuffer.h"
#include "desktop/gpu_mesh.h"
#include "desktop/program_variants.h"
#include "desktop/shader_program.h"
#include "desktop/shape_meshes.h"

namespace quorbit::desktop {

class SceneRenderer {
 public:
  /// An uninitialised renderer; call Init with a GL context current.
  SceneRenderer();
  ~SceneRenderer();
  /// Builds the shape meshes and the programs; false with a reason when the driver refuses.
  [[nodiscard]] bool Init(std::string& error);
  /// Uploads this frame's instances and renders the shadow map when the quality asks for one.
  void Prepare(const FrameScene& scene);
  /// Draws the scene into the bound framebuffer of `width` x `height` pixels.
  /// `displayOut` writes finished display colours (no post chain follows). `keepStage` (only for
  /// the window's own single-sampled framebuffer) keeps a picture of the stage, what carries no
  /// outline, and reuses it while the stage, camera and light stand still and no shadows fall.
  void Draw(const FrameScene& scene, int width, int height, bool displayOut, int x = 0, int y = 0,
            bool keepStage = false);
  /// Outline width in pixels for a target height (scaled with the window).
  [[nodiscard]] static float OutlineWidth(int height);

 private:
  void RenderShadowMap(const FrameScene& scene);
  void DrawBackground(const FrameScene& scene, bool displayOut);
  void DrawParticles(const FrameScene& scene, bool displayOut);
  /// Brings the kept stage picture up to date (drawing it when anything in it changed).
  /// The item programs of a frame: lit per pixel, and the one the tiny meshes use.
  struct ItemPrograms {
    ShaderProgram* pixelLit = nullptr;
    ShaderProgram* tiny = nullptr;
  };
  void UpdateKeptStage(const FrameScene& scene, const ItemPrograms& items, int width, int height, bool displayOut);
  static void SetLightUniforms(ShaderProgram& p, const FrameScene& scene, const rt::Mat4& viewProj);

  /// `fn(mesh, batch)` for every shape at every detail, each detail with its program in use.
  template <class Fn>
  void DrawItems(const FrameScene& scene, const ItemPrograms& items, Fn&& fn) const {
    for (size_t d = 0; d < meshes_.size(); ++d) {
      ShaderProgram* p = d + 1 == meshes_.size() ? items.tiny : items.pixelLit;
      bool used = false;
      for (size_t i = 0; i < meshes_[d].size(); ++i) {
        if (scene.shapes[d][i].total() == 0) continue;
        if (!used) p->Use();
        used = true;
        fn(*meshes_[d][i], scene.shapes[d][i]);
      }
    }
  }

  /// Calls `fn(mesh, batch)` for every shape at every detail.
  template <class Fn>
  void ForEachMesh(const FrameScene& scene, Fn&& fn) const {
    for (size_t d = 0; d < meshes_.size(); ++d)
      for (size_t i = 0; i < meshes_[d].size(); ++i) fn(*meshes_[d][i], scene.shapes[d][i]);
  }

  std::array<std::array<std::unique_ptr<GpuMesh>, kShapeCount>, kDetailCount> meshes_;
  // Variant keys: display output (1) and, for items lit per pixel, shadow mode * 2.
  std::unique_ptr<ProgramVariants> item_, tinyItem_, outline_, background_, particle_;
  ShaderProgram depth_;
  ShaderProgram cameraDepth_;
  Framebuffer stage_;  // the stage and the backdrop, kept while they stand still
  uint64_t stageSignature_ = 0;
  bool stageValid_ = false;
  GLenum windowDepthFormat_ = GL_NONE;  // the kept stage's depth takes it, so one copy brings both back
  bool windowDepthKnown_ = false;
  bool stageDepthCopies_ = false;  // false once the driver refused the copy: redraw the depth

  Framebuffer shadowMap_;
  rt::Mat4 lightViewProj_{1.0f};
  rt::Vec2 shadowTexel_{1.0f / 1024.0f};  // one texel of the shadow map, across and up
  bool shadowsReady_ = false;
  GLuint emptyVao_ = 0;
  GLuint particleVao_ = 0;
  GLuint particleBuffer_ = 0;
  size_t particleCapacity_ = 0;
};

}  // namespace quorbit::desktop
