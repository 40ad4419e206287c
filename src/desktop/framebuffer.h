#pragma once
// An offscreen render target: a colour attachment (texture, or multisampled renderbuffer or
// texture) and an optional depth attachment (texture when it is sampled later). Rebuilt only when
// its size, sample count or format changes.
#include "desktop/gl_api.h"

namespace quorbit::desktop {

struct FramebufferSetup {
  int width = 0;
  int height = 0;
  int samples = 0;                     ///< 0 = single-sampled textures
  GLenum colorFormat = GL_RGBA8;       ///< GL_NONE for depth only
  GLenum secondColorFormat = GL_NONE;  ///< a second colour texture, drawn to by output 1
  bool depth = true;
  GLenum depthFormat = GL_DEPTH_COMPONENT24;  ///< of a depth renderbuffer (not a depth texture)
  bool depthTexture = false;                  ///< single-sampled only
  bool depthCompare = false;                  ///< depth texture read through a shadow sampler
  bool sampled = false;                       ///< multisampled: colour and depth as textures a shader reads
  bool operator==(const FramebufferSetup&) const = default;
};

class Framebuffer {
 public:
  Framebuffer() = default;
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  /// Makes sure the target matches `setup`; false when the driver rejects it (draw elsewhere).
  [[nodiscard]] bool Ensure(const FramebufferSetup& setup);
  /// Binds it for drawing and sets the viewport.
  void Bind() const;
  /// The GL framebuffer name.
  [[nodiscard]] GLuint id() const { return fbo_; }
  /// The colour texture (0 when depth only, or multisampled and not `sampled`).
  [[nodiscard]] GLuint colorTexture() const { return colorTex_; }
  /// The second colour texture (0 unless asked for).
  [[nodiscard]] GLuint secondColorTexture() const { return secondColorTex_; }
  /// The depth texture (0 unless asked for, or multisampled and `sampled`).
  [[nodiscard]] GLuint depthTexture() const { return depthTex_; }
  /// What it was built for.
  [[nodiscard]] const FramebufferSetup& setup() const { return setup_; }
  /// Frees the target (the next Ensure builds it again).
  void Release();

 private:
  FramebufferSetup setup_;
  bool valid_ = false;
  GLuint fbo_ = 0;
  GLuint colorTex_ = 0;
  GLuint secondColorTex_ = 0;
  GLuint colorRb_ = 0;
  GLuint depthTex_ = 0;
  GLuint depthRb_ = 0;
};

/// Copies colour (and depth when asked) between framebuffers of the same size (0 = the window).
void BlitFramebuffer(GLuint from, GLuint to, int width, int height, bool depth);
/// Copies a `width` x `height` block of colour from (fromX, fromY) to (toX, toY).
void BlitRegion(GLuint from, int fromX, int fromY, GLuint to, int toX, int toY, int width, int height);
/// Copies a block of colour and depth, as BlitRegion; false (nothing copied) when the driver
/// refuses, as it does when the two depth formats differ.
[[nodiscard]] bool BlitRegionWithDepth(GLuint from, GLuint to, int toX, int toY, int width, int height);
/// The sized format of the window's depth buffer, which a depth copy into it must match; GL_NONE
/// when it has none, or a stencil part that a kept depth would not carry.
[[nodiscard]] GLenum WindowDepthFormat();

}  // namespace quorbit::desktop
