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

/// The smallest text the screens draw, in pixels: below it a phone's text is no longer read at a
/// glance, so small windows keep this size and the layout leaves room for it.
inline constexpr int kMinTextPixels = 11;

/// How a piece of text is drawn.
struct TextStyle {
  int pixelSize = 16;                           ///< em size in pixels
  bool bold = false;                            ///< the bold face
  rt::Color color{1, 1, 1, 1};                  ///< glyph colour
  rt::TextAlign align = rt::TextAlign::Center;  ///< horizontal alignment
  bool wrap = true;                             ///< break lines at the rectangle's width
};

/// One line made to fit a width: its size and, when even the smallest size is too wide, its
/// text cut with an ellipsis.
struct FittedLine {
  int pixelSize = 0;
  std::string text;
};

/// Where one drawn text landed: its inked block (the lines' widths by the block's height) and
/// the place it was given. Recorded only while recording is on (layout checks read it).
struct DrawnText {
  std::string text;
  rt::PixelRect block;  ///< the laid-out lines, pixels, bottom-left origin
  rt::PixelRect place;  ///< the rectangle the text was drawn into
  int pixelSize = 0;
  int lines = 0;
  const void* owner = nullptr;  ///< the UI object it belongs to (null for the window's own layers)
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

  /// Starts (or stops) keeping a record of every text drawn; `ClearRecord` starts a new frame.
  void SetRecording(bool on) { recording_ = on; }
  void ClearRecord() { drawn_.clear(); }
  /// The texts drawn since the last `ClearRecord` while recording.
  [[nodiscard]] const std::vector<DrawnText>& drawn() const { return drawn_; }
  /// Names the owner of the texts drawn next (null: the window's own layers).
  void SetOwner(const void* owner) { owner_ = owner; }

 private:
  void BreakLines(std::string_view text, float maxWidth, int pixelSize, bool bold, bool wrap);

  FontAtlas& atlas_;
  UiBatch& batch_;
  std::vector<std::pair<size_t, size_t>> lines_;
  bool recording_ = false;
  const void* owner_ = nullptr;
  std::vector<DrawnText> drawn_;
};

}  // namespace quorbit::desktop
