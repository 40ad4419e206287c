#pragma once
// The window's own layers above the game's UI: the simulated rewarded video (driven by the ad
// SDK's show state) and the "leave the game?" confirmation. Each takes the pointer while shown.
#include "desktop/text_painter.h"
#include "desktop/ui_batch.h"
#include "platform/ads.h"

namespace quorbit::desktop {

/// Layout helper: the canvas scale of a screen (a 720 x 1280 reference fitted inside).
[[nodiscard]] float CanvasScaleFor(int width, int height);
/// The pixel size of a text of `units` canvas units at canvas scale `scale` (never below the
/// smallest readable size).
[[nodiscard]] int TextPixels(float units, float scale);

/// The full-screen rewarded video with its countdown and, once allowed, a close control.
class AdVideoOverlay {
 public:
  /// Reads the SDK's state for this frame.
  void Update(const rt::AdShowState& state) { state_ = state; }
  /// True while a video is on screen.
  [[nodiscard]] bool visible() const { return state_.showing; }
  /// Queues the overlay's drawing.
  void Draw(UiBatch& batch, TextPainter& text, int width, int height, float timeSeconds) const;
  /// A press at a screen point (pixels, bottom-left origin): true when it hit the close control.
  [[nodiscard]] bool HitsClose(rt::Vec2 p, int width, int height) const;
  /// The close control's rectangle.
  [[nodiscard]] rt::PixelRect CloseRect(int width, int height) const;

 private:
  rt::AdShowState state_;
};

/// The small dialog that asks before leaving the game.
class QuitConfirm {
 public:
  /// What a click picked.
  enum class Choice { None, Stay, Leave };
  /// Opens the dialog.
  void Show() { visible_ = true; }
  /// Closes the dialog.
  void Hide() { visible_ = false; }
  /// True while the dialog is open.
  [[nodiscard]] bool visible() const { return visible_; }
  /// Queues the dialog's drawing; `hover` is the pointer (for the buttons' hover look).
  void Draw(UiBatch& batch, TextPainter& text, int width, int height, rt::Vec2 hover) const;
  /// What a click at a screen point chooses.
  [[nodiscard]] Choice ClickAt(rt::Vec2 p, int width, int height) const;
  /// The two buttons' rectangles.
  [[nodiscard]] rt::PixelRect StayRect(int width, int height) const;
  /// The button that leaves the game.
  [[nodiscard]] rt::PixelRect LeaveRect(int width, int height) const;

 private:
  [[nodiscard]] rt::PixelRect CardRect(int width, int height) const;
  bool visible_ = false;
};

}  // namespace quorbit::desktop
