/*
 * Turns UTF-8 text into glyph quads. Draw has BreakLines split the text into byte ranges, measures
 * each range to align it, and passes it to DrawLine, which looks glyphs up in the atlas and queues
 * them in the batch. FitLine draws nothing: it works out a size and text for the caller to use.
 * Widths are sums of glyph advances at one size and face, so measuring, breaking and drawing
 * agree. BreakLines overwrites lines_ on each call, so Draw must finish with it before the next
 * break.
 */
#include "desktop/text_painter.h"

#include <algorithm>
#include <cmath>

namespace quorbit::desktop {

float TextPainter::Measure(std::string_view text, int pixelSize, bool bold) {
  float w = 0.0f;
  for (size_t i = 0; i < text.size();) w += atlas_.Glyph(bold, pixelSize, NextCodepoint(text, i)).advance;
  return w;
}

FittedLine TextPainter::FitLine(std::string_view text, int pixelSize, bool bold, float maxWidth) {
  FittedLine fit{pixelSize, std::string(text)};
  const float width = Measure(text, pixelSize, bold);
  if (width <= maxWidth || width <= 0.0f) return fit;
  // The outer min keeps text that is already below kMinTextPixels from growing: size 8 gives
  // min(8, max(11, 4)) = 8.
  const int smallest = std::min(pixelSize, std::max(kMinTextPixels, pixelSize / 2));
  // Scales in proportion first: size 20, 300 wide, into 200 gives 13. The loop then steps down,
  // since glyph advances need not shrink exactly in proportion.
  fit.pixelSize = std::max(smallest, int(std::floor(float(pixelSize) * maxWidth / width)));
  while (fit.pixelSize > smallest && Measure(text, fit.pixelSize, bold) > maxWidth) --fit.pixelSize;
  if (Measure(text, fit.pixelSize, bold) <= maxWidth) return fit;
  // Still too wide at half size: keep whole code points up to an ellipsis.
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  const float room = maxWidth - Measure(kEllipsis, fit.pixelSize, bold);
  float used = 0.0f;
  size_t keep = 0;
  for (size_t i = 0; i < text.size();) {
    used += atlas_.Glyph(bold, fit.pixelSize, NextCodepoint(text, i)).advance;
    if (used > room) break;
    // Moves only past a code point that fitted, so the cut cannot split a UTF-8 sequence.
    keep = i;
  }
  fit.text = std::string(text.substr(0, keep)) + std::string(kEllipsis);
  return fit;
}

void TextPainter::BreakLines(std::string_view text, float maxWidth, int pixelSize, bool bold, bool wrap) {
  lines_.clear();
  size_t lineStart = 0;
  size_t breakAt = std::string_view::npos;  // byte where the last space of the line starts
  float width = 0.0f;
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    const uint32_t cp = NextCodepoint(text, i);
    if (cp == '\n') {
      lines_.emplace_back(lineStart, at);
      lineStart = i;
      breakAt = std::string_view::npos;
      width = 0.0f;
      continue;
    }
    const float advance = atlas_.Glyph(bold, pixelSize, cp).advance;
    // Spaces may hang past the edge, as Draw trims them. Requiring at > lineStart puts at least
    // one code point on a line, so a glyph wider than the rectangle cannot loop forever.
    if (wrap && cp != ' ' && width + advance > maxWidth && at > lineStart) {
      if (breakAt != std::string_view::npos) {
        lines_.emplace_back(lineStart, breakAt);
        // With advances of 10 and a width of 40, "ab cd" overflows at d: the line ends at byte 2
        // and scanning returns to byte 3, measuring c again.
        i = breakAt + 1;  // resume after the space
      } else {
        lines_.emplace_back(lineStart, at);
        i = at;
      }
      lineStart = i;
      breakAt = std::string_view::npos;
      width = 0.0f;
      continue;
    }
    if (cp == ' ') breakAt = at;
    width += advance;
  }
  // Runs even for empty text or after a final newline, so lines_ is never empty and Draw can
  // subtract one from its size.
  lines_.emplace_back(lineStart, text.size());
}

float TextPainter::DrawLine(std::string_view text, float x, float baseline, int pixelSize, bool bold,
                            const rt::Color& color) {
  float pen = x;
  const float base = std::round(baseline);
  for (size_t i = 0; i < text.size();) {
    const GlyphInfo& g = atlas_.Glyph(bold, pixelSize, NextCodepoint(text, i));
    if (g.drawable) {
      // Only the drawn position is rounded; the pen keeps its fraction, so rounding errors do not
      // add up along the line.
      const float left = std::round(pen) + float(g.xOffset) * g.scale;
      const float top = base - float(g.yOffset) * g.scale;
      const float bottom = top - float(g.height) * g.scale;
      batch_.Glyph(left, bottom, left + float(g.width) * g.scale, top, g.u0, g.v0, g.u1, g.v1, color);
    }
    pen += g.advance;
  }
  return pen;
}

void TextPainter::Draw(std::string_view text, const rt::PixelRect& rect, const TextStyle& style) {
  if (text.empty() || style.pixelSize <= 0 || style.color.a <= 0.0f || !atlas_.loaded()) return;
  BreakLines(text, rect.w, style.pixelSize, style.bold, style.wrap);
  const FontMetrics m = atlas_.Metrics(style.bold, style.pixelSize);
  const float block = m.lineHeight * float(lines_.size() - 1) + (m.ascent - m.descent);
  const float top = rect.y + rect.h * 0.5f + block * 0.5f;
  float baseline = top - m.ascent;
  float widest = 0.0f, left = rect.x + rect.w;
  for (const auto& [start, end] : lines_) {
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    const float w = Measure(line, style.pixelSize, style.bold);
    float x = rect.x;
    if (style.align == rt::TextAlign::Center) x = rect.x + (rect.w - w) * 0.5f;
    else if (style.align == rt::TextAlign::Right) x = rect.x + rect.w - w;
    DrawLine(line, x, baseline, style.pixelSize, style.bold, style.color);
    baseline -= m.lineHeight;
    widest = std::max(widest, w);
    left = std::min(left, x);
  }
  if (recording_)
    drawn_.push_back(
        {std::string(text), {left, top - block, widest, block}, rect, style.pixelSize, int(lines_.size()), owner_});
}

}  // namespace quorbit::desktop
