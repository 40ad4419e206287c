#pragma once
// Draws the engine's UI elements (images, text, buttons, sliders, text fields) in the order the
// engine hit-tests them: sortOrder, then hierarchy order with children above their parents.
#include "desktop/frame_scene.h"
#include "desktop/text_painter.h"
#include "desktop/ui_batch.h"

namespace quorbit::desktop {

class UiRenderer {
 public:
  /// Draws into `batch`, with text through `text`.
  UiRenderer(UiBatch& batch, TextPainter& text) : batch_(batch), text_(text) {}
  /// Queues every UI element of the frame; `timeSeconds` blinks the caret.
  void Draw(const FrameScene& frame, float timeSeconds);

 private:
  void DrawItem(const UiItem& item, float timeSeconds);
  void DrawSlider(const rt::Slider& slider, const rt::PixelRect& r, float scale);
  void DrawField(const rt::InputField& field, const rt::Text* style, const rt::PixelRect& r, float scale,
                 float timeSeconds);

  UiBatch& batch_;
  TextPainter& text_;
};

/// The colour a button look gives its image.
[[nodiscard]] rt::Color TintForLook(const rt::Color& base, rt::Button::Look look);

}  // namespace quorbit::desktop
