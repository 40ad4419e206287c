#pragma once
// Lays out and draws UTF-8 text with the font atlas: word wrapping inside a rectangle,
// horizontal alignment, vertical centring, glyphs snapped to whole pixels.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/font_atlas.h"
#include "desktop/ui_batch.h"
#include "platform/ui.h"

namespace quorbit::desktop {

/// How a piece of text is drawn.
struct TextStyle {
  int pixelSize = 16;                          ///< em size in pixels
  bool bold = false;                           ///< the bold face
  rt::Color color{1, 1, 1, 1};                 ///< glyph colour
  rt::TextAlign align = rt::TextAlign::Center; ///< horizontal alignment
  bool wrap = true;                            ///< break lines at the rectangle's width
};

/// One line made to fit a width: its size and, when even the smallest size is too wide, its
/// text cut with an ellipsis.
struct FittedLine {
  int pixelSize = 0;
  std::string text;
};

class TextPainter {
 public:
  /// Draws with glyphs from `atlas` into `batch`.
  TextPainter(FontAtlas& atlas, UiBatch& batch) : atlas_(atlas), batch_(batch) {}

  /// Draws text inside `rect`, wrapped at its width and centred vertically.
  void Draw(std::string_view text, const rt::PixelRect& rect, const TextStyle& style);
  /// Width in pixels of one line of text.
  [[nodiscard]] float Measure(std::string_view text, int pixelSize, bool bold);
  /// Shrinks one line from `pixelSize` down to at most half of it until it fits `maxWidth`;
  /// a line still too wide is cut at the end with an ellipsis.
  [[nodiscard]] FittedLine FitLine(std::string_view text, int pixelSize, bool bold, float maxWidth);
  /// Draws one line with its pen starting at `x` on `baseline`; returns where the pen ends.
  float DrawLine(std::string_view text, float x, float baseline, int pixelSize, bool bold, const rt::Color& color);

 private:
  void BreakLines(std::string_view text, float maxWidth, int pixelSize, bool bold, bool wrap);

  FontAtlas& atlas_;
  UiBatch& batch_;
  std::vector<std::pair<size_t, size_t>> lines_;
};

}  // namespace quorbit::desktop
