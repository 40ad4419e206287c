#include "desktop/link_dialog.h"

#include <algorithm>
#include <cmath>

#include "desktop/overlays.h"

namespace quorbit::desktop {
namespace {

rt::PixelRect Centered(float cx, float cy, float w, float h) { return {cx - w * 0.5f, cy - h * 0.5f, w, h}; }
int Px(float units, float scale) { return TextPixels(units, scale); }

}  // namespace

void LinkDialog::Show(const std::string& link) {
  link_ = link;
  visible_ = true;
  selected_ = false;
  copied_ = false;
}

rt::PixelRect LinkDialog::CardRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  return Centered(float(width) * 0.5f, float(height) * 0.5f, 640.0f * s, 440.0f * s);
}

rt::PixelRect LinkDialog::LinkRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  return Centered(card.x + card.w * 0.5f, card.y + 230.0f * s, card.w - 60.0f * s, 110.0f * s);
}

rt::PixelRect LinkDialog::CopyRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  return Centered(card.x + card.w * 0.29f, card.y + 76.0f * s, 240.0f * s, 84.0f * s);
}

rt::PixelRect LinkDialog::CloseRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  return Centered(card.x + card.w * 0.71f, card.y + 76.0f * s, 240.0f * s, 84.0f * s);
}

LinkDialog::Choice LinkDialog::ClickAt(rt::Vec2 p, int width, int height) const {
  if (!visible_) return Choice::None;
  if (LinkRect(width, height).Contains(p)) return Choice::Select;
  if (CopyRect(width, height).Contains(p)) return Choice::Copy;
  if (CloseRect(width, height).Contains(p)) return Choice::Close;
  return Choice::None;
}

void LinkDialog::Draw(UiBatch& batch, TextPainter& text, int width, int height, rt::Vec2 hover) const {
  if (!visible_) return;
  const float s = CanvasScaleFor(width, height);
  batch.Rect({0, 0, float(width), float(height)}, {0.02f, 0.02f, 0.06f, 0.6f}, 0.0f);
  const rt::PixelRect card = CardRect(width, height);
  batch.Rect({card.x, card.y - 8.0f * s, card.w, card.h}, {0, 0, 0, 0.35f}, 36.0f * s, 14.0f * s);
  batch.Rect(card, {0.98f, 0.97f, 1.0f, 1.0f}, 36.0f * s);

  TextStyle title;
  title.pixelSize = Px(36.0f, s);
  title.bold = true;
  title.color = {0.16f, 0.14f, 0.3f, 1.0f};
  text.Draw("Open this page in your browser", {card.x, card.y + card.h - 100.0f * s, card.w, 70.0f * s}, title);

  const rt::PixelRect box = LinkRect(width, height);
  batch.Rect(box, selected_ ? rt::Color{0.33f, 0.55f, 0.95f, 1.0f} : rt::Color{0.90f, 0.91f, 0.95f, 1.0f}, 14.0f * s);
  TextStyle link;
  link.pixelSize = Px(24.0f, s);
  link.color = selected_ ? rt::Color{1, 1, 1, 1} : rt::Color{0.10f, 0.12f, 0.25f, 1.0f};
  // A link has no spaces to break at: the painter breaks it at the box's width.
  text.Draw(link_, {box.x + 14.0f * s, box.y, box.w - 28.0f * s, box.h}, link);

  TextStyle note;
  note.pixelSize = Px(22.0f, s);
  note.color = {0.36f, 0.40f, 0.50f, 1.0f};
  text.Draw(copied_ ? "Copied: paste it into your browser" : "No program on this system opened it",
            {card.x, box.y - 50.0f * s, card.w, 40.0f * s}, note);

  struct ButtonLook { rt::PixelRect r; rt::Color c; const char* label; };
  const ButtonLook buttons[2] = {{CopyRect(width, height), {0.33f, 0.55f, 0.95f, 1.0f}, "COPY"},
                                 {CloseRect(width, height), {0.36f, 0.40f, 0.50f, 1.0f}, "CLOSE"}};
  for (const ButtonLook& b : buttons) {
    rt::Color c = b.c;
    if (b.r.Contains(hover)) {
      c.r += (1.0f - c.r) * 0.12f;
      c.g += (1.0f - c.g) * 0.12f;
      c.b += (1.0f - c.b) * 0.12f;
    }
    batch.Rect(b.r, c, 30.0f * s);
    TextStyle label;
    label.pixelSize = Px(32.0f, s);
    label.bold = true;
    text.Draw(b.label, b.r, label);
  }
}

}  // namespace quorbit::desktop
