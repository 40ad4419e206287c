/*
 * Draws the pieces of a dialog, each function adding rectangles to a UiBatch or text to a
 * TextPainter and keeping no state of its own. Rectangles go in back to front, backdrop or shadow
 * first. Sizes in canvas units are multiplied by the scale s, while the rectangles passed in are
 * already in pixels.
 */
#include "desktop/dialog_style.h"

#include "desktop/overlays.h"

namespace quorbit::desktop::dialog {

void Card(UiBatch& batch, int width, int height, const rt::PixelRect& card, float s) {
  batch.Rect({0, 0, float(width), float(height)}, kBackdrop, 0.0f);
  batch.Rect({card.x, card.y - 8.0f * s, card.w, card.h}, {0, 0, 0, 0.35f}, 30.0f * s, 14.0f * s);
  batch.Rect(card, kCard, 30.0f * s);
}

void Title(TextPainter& text, std::string_view title, const rt::PixelRect& place, float s) {
  const FittedLine fit = text.FitLine(title, TextPixels(44.0f, s), true, place.w);
  TextStyle style;
  style.pixelSize = fit.pixelSize;
  style.bold = true;
  style.color = kTitle;
  style.wrap = false;
  text.Draw(fit.text, place, style);
}

void Button(UiBatch& batch, TextPainter& text, const rt::PixelRect& r, rt::Color color, const rt::Color& ink,
            std::string_view label, bool hovered, float s) {
  if (hovered) {
    // Moves each channel 12% of its remaining way to white, so 0.62 becomes 0.6656 and 1.0 stays.
    // The colour is the function's own copy.
    color.r += (1.0f - color.r) * 0.12f;
    color.g += (1.0f - color.g) * 0.12f;
    color.b += (1.0f - color.b) * 0.12f;
  }
  const float radius = r.h * 0.3f;
  batch.Rect({r.x, r.y - 3.0f * s, r.w, r.h}, {0.0f, 0.0f, 0.05f, 0.28f}, radius + 3.0f * s, 4.8f * s);
  batch.Rect(r, color, radius);
  const FittedLine fit = text.FitLine(label, TextPixels(34.0f, s), true, r.w - 16.0f * s);
  TextStyle style;
  style.pixelSize = fit.pixelSize;
  style.bold = true;
  style.color = ink;
  style.wrap = false;
  text.Draw(fit.text, r, style);
}

}  // namespace quorbit::desktop::dialog
