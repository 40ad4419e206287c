#include "desktop/text_painter.h"

#include <cmath>

namespace quorbit::desktop {

float TextPainter::Measure(std::string_view text, int pixelSize, bool bold) {
  float w = 0.0f;
  for (size_t i = 0; i < text.size();) w += atlas_.Glyph(bold, pixelSize, NextCodepoint(text, i)).advance;
  return w;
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
    if (wrap && cp != ' ' && width + advance > maxWidth && at > lineStart) {
      if (breakAt != std::string_view::npos) {
        lines_.emplace_back(lineStart, breakAt);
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
  lines_.emplace_back(lineStart, text.size());
}

float TextPainter::DrawLine(std::string_view text, float x, float baseline, int pixelSize, bool bold,
                            const rt::Color& color) {
  float pen = x;
  const float base = std::round(baseline);
  for (size_t i = 0; i < text.size();) {
    const GlyphInfo& g = atlas_.Glyph(bold, pixelSize, NextCodepoint(text, i));
    if (g.drawable) {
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
  for (const auto& [start, end] : lines_) {
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    const float w = Measure(line, style.pixelSize, style.bold);
    float x = rect.x;
    if (style.align == rt::TextAlign::Center) x = rect.x + (rect.w - w) * 0.5f;
    else if (style.align == rt::TextAlign::Right) x = rect.x + rect.w - w;
    DrawLine(line, x, baseline, style.pixelSize, style.bold, style.color);
    baseline -= m.lineHeight;
  }
}

}  // namespace quorbit::desktop
