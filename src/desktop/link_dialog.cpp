/*
 * Lays out, draws and hit-tests a card that shows one link with a copy and a close button. No
 * rectangle is stored: each is worked out again from the screen size, so Draw and ClickAt agree
 * only when both get the same width and height. ClickAt changes no state, so acting on the choice
 * is left to its caller.
 */
#include "desktop/link_dialog.h"

#include <algorithm>
#include <cmath>

#include "desktop/dialog_style.h"
#include "desktop/overlays.h"

namespace quorbit::desktop {
namespace {

rt::PixelRect Centered(float cx, float cy, float w, float h) { return {cx - w * 0.5f, cy - h * 0.5f, w, h}; }
int Px(float units, float scale) { return TextPixels(units, scale); }

}  // namespace

// Both flags are reset so that a second link doesn't open highlighted or already marked as copied.
void LinkDialog::Show(const std::string& link) {
  link_ = link;
  visible_ = true;
  selected_ = false;
  copied_ = false;
}

// At canvas scale 1 on a 720 x 1280 screen the card spans x 40 to 680 and y 420 to 860.
rt::PixelRect LinkDialog::CardRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  return Centered(float(width) * 0.5f, float(height) * 0.5f, 640.0f * s, 440.0f * s);
}

// Offsets go up from the card's bottom edge: at scale 1 the box covers 175 to 285 units above it,
// clear of the buttons, which end at 118.
rt::PixelRect LinkDialog::LinkRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  return Centered(card.x + card.w * 0.5f, card.y + 230.0f * s, card.w - 60.0f * s, 110.0f * s);
}

rt::PixelRect LinkDialog::CopyRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  // COPY and CLOSE mirror each other about the card's middle (0.29 and 0.71). At scale 1 they span
  // 65.6 to 305.6 and 334.4 to 574.4 units from its left edge.
  return Centered(card.x + card.w * 0.29f, card.y + 76.0f * s, 240.0f * s, 84.0f * s);
}

rt::PixelRect LinkDialog::CloseRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  return Centered(card.x + card.w * 0.71f, card.y + 76.0f * s, 240.0f * s, 84.0f * s);
}

// The three rectangles never overlap, so the order of the tests doesn't matter. A click elsewhere,
// on the card or outside it, gives None.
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
  const rt::PixelRect card = CardRect(width, height);
  dialog::Card(batch, width, height, card, s);
  dialog::Title(text, "OPEN THIS PAGE",
                {card.x + 24.0f * s, card.y + card.h - 100.0f * s, card.w - 48.0f * s, 70.0f * s}, s);

  // The link in a light field, as the game's text fields are.
  const rt::PixelRect box = LinkRect(width, height);
  // The box and the text colour must switch on the same flag, or the link would lose its contrast.
  batch.Rect(box, selected_ ? rt::Color{0.0f, 0.447f, 0.698f, 1.0f} : rt::Color{0.96f, 0.97f, 0.99f, 1.0f}, 14.0f * s);
  TextStyle link;
  link.pixelSize = Px(24.0f, s);
  link.color = selected_ ? dialog::kWhite : dialog::kInk;
  // A link has no spaces to break at: the painter breaks it at the box's width.
  text.Draw(link_, {box.x + 14.0f * s, box.y, box.w - 28.0f * s, box.h}, link);

  TextStyle note;
  note.pixelSize = Px(22.0f, s);
  note.color = dialog::kBody;
  text.Draw(copied_ ? "Copied: paste it into your browser" : "No program on this system opened it",
            {card.x, box.y - 50.0f * s, card.w, 40.0f * s}, note);

  const rt::PixelRect copy = CopyRect(width, height), close = CloseRect(width, height);
  dialog::Button(batch, text, copy, dialog::kPrimary, dialog::kWhite, "COPY", copy.Contains(hover), s);
  dialog::Button(batch, text, close, dialog::kSecondary, dialog::kWhite, "CLOSE", close.Contains(hover), s);
}

}  // namespace quorbit::desktop
