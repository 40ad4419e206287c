#pragma once
// Renders one frame of the engine: reads the scene, draws the 3D pass into the target the
// quality needs (window, multisampled, or HDR for the post chain), composites, then the UI.
#include <cstdint>
#include <string>

#include "desktop/font_atlas.h"
#include "desktop/frame_scene.h"
#include "desktop/framebuffer.h"
#include "desktop/picture_clock.h"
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

/// The parts of the chosen quality a frame budget may leave out, costliest first.
enum class QualityPart { Multisampling, PostEffects, Shadows };

/// What the last frame drew of the quality the scene asked for.
struct QualityInUse {
  int asked = 0;          ///< parts the scene's quality has (the frame budget's ladder)
  uint32_t askedKey = 0;  ///< what the scene asked, packed: another key is another quality
  int dropped = 0;        ///< of those, left out (the first ones of multisampling, effects, shadows)
  bool multisamplingDropped = false;
  bool postEffectsDropped = false;
  bool shadowsDropped = false;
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
  [[nodiscard]] bool Init(const std::vector<std::string>& fontDirectories, std::string& error, std::string& fontWarning);
  /// Builds the 3D pass's programs and meshes if not yet done (Render does it when a frame needs
  /// them). False with a reason when the driver refuses them; later frames then draw no 3D.
  [[nodiscard]] bool Prepare3D(std::string& error);
  /// The reason the 3D pass could not be built, or "".
  [[nodiscard]] const std::string& failure3D() const { return failure3D_; }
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
  /// True when the window still shows the last frame presented (no expose, no resize since):
  /// then a frame where nothing changed draws nothing at all and needs no present.
  void SetScreenKept(bool kept) { screenKept_ = kept; }
  /// False when the last frame drew nothing because the screen already shows it.
  [[nodiscard]] bool presentNeeded() const { return presentNeeded_; }
  /// Leaves out the first `parts` parts of the scene's quality, in the order multisampling,
  /// post effects, shadows, counting only the parts the quality has. The scene's quality
  /// settings are not touched.
  void SetDroppedParts(int parts) { droppedParts_ = parts; }
  /// Multisampled scenes go to the effects as a resolved single-sampled copy rather than as
  /// multisampled textures they read: for GL that has no multisampled textures (WebGL 2). Set
  /// before Init.
  void SetEffectsReadResolvedCopy(bool on) { effectsReadResolvedCopy_ = on; }
  /// What the last frame drew of the asked quality.
  [[nodiscard]] const QualityInUse& qualityInUse() const { return inUse_; }
  /// Input came: the animated pictures move on if they had come to rest.
  void WakePictures() { pictures_.Wake(); }
  /// True when the animated pictures stand still (the last frame's time did not move them).
  [[nodiscard]] bool picturesResting() const { return pictures_.resting(); }
  /// Once, after the driver first refused an offscreen target (the scene is then drawn straight
  /// into the window): a line saying so; "" otherwise.
  [[nodiscard]] std::string TakeRefusalNotice();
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
  PictureClock pictures_;
  float lastTime_ = 0.0f;
  std::string lastScene_;
  void DrawScene(const PlayColumn& column);
  void NoteRefusal(int width, int height);
  void DropParts();
  [[nodiscard]] bool CoveredByUi(int width, int height) const;
  void ClearLetterbox(int width, int height, const PlayColumn& column);

  Framebuffer still_;       // the last 3D image, kept while the scene stands still
  Framebuffer stillFrame_;  // the last whole frame (3D, letterbox and UI), kept while all of it stands still
  uint64_t lastFrameSignature_ = 0;
  uint64_t stillFrameSignature_ = 0;
  uint64_t stillFrameStill_ = 0;  // the kept frame's signature without the animated pictures' time
  uint64_t lastFrameStill_ = 0;
  bool stillFrameValid_ = false;
  uint64_t lastSignature_ = 0;
  uint64_t stillSignature_ = 0;
  bool stillValid_ = false;
  bool reuseAllowed_ = true;
  bool reused_ = false;
  bool reusedWhole_ = false;
#ifdef __EMSCRIPTEN__
  bool effectsReadResolvedCopy_ = true;
#else
  bool effectsReadResolvedCopy_ = false;
#endif
  bool multisampledEffectsRefused_ = false;
  int maxSamples_ = 0;
  int samplesUsed_ = 0;
  bool postUsed_ = false;
  int droppedParts_ = 0;
  bool ready3D_ = false;
  bool screenKept_ = false;
  bool presentNeeded_ = true;
  std::string failure3D_;
  std::string refusalNotice_;  // waiting to be told
  bool refusalTold_ = false;
  QualityInUse inUse_;
};

}  // namespace quorbit::desktop
