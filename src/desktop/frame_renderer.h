#pragma once
// Renders one frame of the engine: reads the scene, draws the 3D pass into the target the
// quality needs (window, multisampled, or HDR for the post chain), composites, then the UI.
#include <string>

#include "desktop/font_atlas.h"
#include "desktop/frame_scene.h"
#include "desktop/framebuffer.h"
#include "desktop/post_chain.h"
#include "desktop/scene_collector.h"
#include "desktop/scene_renderer.h"
#include "desktop/text_painter.h"
#include "desktop/ui_batch.h"
#include "desktop/ui_renderer.h"

namespace quorbit::desktop {

/// Something the window draws above the game's UI (its overlays).
class OverlayLayer {
 public:
  virtual ~OverlayLayer() = default;
  /// Queues drawing into the batch for a screen of `width` x `height`.
  virtual void DrawOverlay(UiBatch& batch, TextPainter& text, int width, int height, float timeSeconds) = 0;
};

/// The portrait play column inside a window, in whole pixels (origin bottom-left).
struct PlayColumn {
  int x = 0, y = 0, w = 1, h = 1;
};
/// Where the play column sits in a window of `width` x `height`.
[[nodiscard]] PlayColumn PlayColumnOf(int width, int height);

class FrameRenderer {
 public:
  /// An uninitialised renderer; call Init with a GL context current.
  FrameRenderer();
  /// Builds everything GL needs; fonts are searched in `fontDirectories`. False with a reason.
  /// A missing font is not fatal: `fontWarning` says so and text is not drawn.
  [[nodiscard]] bool Init(const std::vector<std::string>& fontDirectories, std::string& error,
                          std::string& fontWarning);
  /// Draws the engine's current frame into the window's framebuffer of `width` x `height`.
  void Render(rt::Engine& engine, int width, int height, float timeSeconds, OverlayLayer* overlay);
  /// What the last frame read from the engine.
  [[nodiscard]] const FrameScene& frame() const { return frame_; }
  /// The sample count actually used (clamped to what the driver offers).
  [[nodiscard]] int samplesUsed() const { return samplesUsed_; }
  /// True when the last frame ran the post chain.
  [[nodiscard]] bool postUsed() const { return postUsed_; }
  /// True when the last frame reused the previous 3D image (nothing in the scene changed), or
  /// the whole previous frame (nothing on the screen changed).
  [[nodiscard]] bool reusedLastFrame() const { return reused_; }
  /// True when the last frame was a copy of the whole previous screen.
  [[nodiscard]] bool reusedWholeFrame() const { return reusedWhole_; }
  /// Allows reusing the 3D image of a scene that did not change, or the kept picture of its
  /// unchanged stage (on by default).
  void SetReuseStillFrames(bool on) { reuseAllowed_ = on; }
  /// The text painter, whose record tells where each text of the last frame landed.
  [[nodiscard]] TextPainter& text() { return text_; }

 private:
  SceneCollector collector_;
  FrameScene frame_;
  SceneRenderer scene_;
  PostChain post_;
  Framebuffer multisampled_, resolved_, ldrResolved_;
  FontAtlas font_;
  UiBatch batch_;
  TextPainter text_;
  UiRenderer ui_;
  void DrawScene(const PlayColumn& column);
  void ClearLetterbox(int width, int height, const PlayColumn& column);

  Framebuffer still_;           // the last 3D image, kept while the scene stands still
  Framebuffer stillFrame_;      // the last whole frame (3D, letterbox and UI), kept while all of it stands still
  uint64_t lastFrameSignature_ = 0;
  uint64_t stillFrameSignature_ = 0;
  bool stillFrameValid_ = false;
  uint64_t lastSignature_ = 0;
  uint64_t stillSignature_ = 0;
  bool stillValid_ = false;
  bool reuseAllowed_ = true;
  bool reused_ = false;
  bool reusedWhole_ = false;
  int maxSamples_ = 0;
  int samplesUsed_ = 0;
  bool postUsed_ = false;
};

}  // namespace quorbit::desktop
