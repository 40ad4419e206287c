#pragma once
// The small dialog that shows a link no program could open, so the player can open it by hand:
// the link is selectable (a click selects it all) and copyable (COPY, or Ctrl+C).
#include <string>

#include "desktop/text_painter.h"
#include "desktop/ui_batch.h"

namespace quorbit::desktop {

class LinkDialog {
 public:
  /// What a click picked.
  enum class Choice { None, Select, Copy, Close };
  /// Opens the dialog on `link` (nothing selected yet).
  void Show(const std::string& link);
  void Hide() { visible_ = false; }
  [[nodiscard]] bool visible() const { return visible_; }
  [[nodiscard]] const std::string& link() const { return link_; }
  /// Marks the link selected (drawn highlighted).
  void Select() { selected_ = true; }
  [[nodiscard]] bool selected() const { return selected_; }
  /// Notes that the link went to the clipboard (the dialog says so).
  void MarkCopied() { copied_ = true; }
  /// Queues the dialog's drawing; `hover` is the pointer.
  void Draw(UiBatch& batch, TextPainter& text, int width, int height, rt::Vec2 hover) const;
  /// What a click at a screen point (pixels, bottom-left origin) chooses.
  [[nodiscard]] Choice ClickAt(rt::Vec2 p, int width, int height) const;
  [[nodiscard]] rt::PixelRect LinkRect(int width, int height) const;
  [[nodiscard]] rt::PixelRect CopyRect(int width, int height) const;
  [[nodiscard]] rt::PixelRect CloseRect(int width, int height) const;

 private:
  [[nodiscard]] rt::PixelRect CardRect(int width, int height) const;
  std::string link_;
  bool visible_ = false;
  bool selected_ = false;
  bool copied_ = false;
};

}  // namespace quorbit::desktop
