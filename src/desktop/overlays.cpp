#include "desktop/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "desktop/dialog_style.h"

namespace quorbit::desktop {
namespace {

rt::PixelRect Centered(float cx, float cy, float w, float h) { return {cx - w * 0.5f, cy - h * 0.5f, w, h}; }

int Px(float units, float scale) { return TextPixels(units, scale); }

}  // namespace

// The floor means text stops shrinking in a small window while the boxes around it go on
// shrinking.
int TextPixels(float units, float scale) { return std::max(kMinTextPixels, int(std::lround(units * scale))); }

float CanvasScaleFor(int width, int height) {
  // The smaller ratio keeps the whole canvas inside the window: with a 720 x 1280 canvas, a 1440 x
  // 1280 window gives min(2, 1) = 1 and spare room at the sides.
  return std::min(float(width) / rt::kCanvasWidth, float(height) / rt::kCanvasHeight);
}

// --- rewarded video --------------------------------------------------------------------------

rt::PixelRect AdVideoOverlay::CloseRect(int width, int height) const {
  // An 84-unit square set 24 units in from the top right corner: at scale 1 on 720 x 1280 it
  // starts at x 612, y 1172.
  const float s = CanvasScaleFor(width, height);
  const float size = 84.0f * s;
  return {float(width) - size - 24.0f * s, float(height) - size - 24.0f * s, size, size};
}

bool AdVideoOverlay::HitsClose(rt::Vec2 p, int width, int height) const {
  // The same two conditions decide whether Draw shows the control, so it can't be pressed while
  // hidden.
  return state_.showing && state_.canClose && CloseRect(width, height).Contains(p);
}

void AdVideoOverlay::Draw(UiBatch& batch, TextPainter& text, int width, int height, float timeSeconds) const {
  if (!state_.showing) return;
  const float s = CanvasScaleFor(width, height);
  const float w = float(width), h = float(height);
  batch.Rect({0, 0, w, h}, {0.03f, 0.03f, 0.06f, 1.0f}, 0.0f);
  // The "video": a slowly drifting colour field behind a big play mark.
  const float t = state_.secondsShown;
  // Each blob has its own speed (0.35, 0.45, 0.55 radians a second) and starts 2.1 radians after
  // the one before, so they don't move in step. The phase comes from the seconds shown, so the
  // motion follows the video's progress. A corner radius of half the side makes them round.
  for (int i = 0; i < 3; ++i) {
    const float phase = t * (0.35f + 0.1f * float(i)) + float(i) * 2.1f;
    const float cx = w * (0.5f + 0.28f * std::sin(phase));
    const float cy = h * (0.5f + 0.18f * std::cos(phase * 1.3f));
    const float r = std::max(w, h) * 0.32f;
    const rt::Color colors[3] = {{0.95f, 0.35f, 0.45f, 0.35f}, {0.3f, 0.6f, 1.0f, 0.35f}, {1.0f, 0.8f, 0.25f, 0.3f}};
    batch.Rect(Centered(cx, cy, r, r), colors[i], r * 0.5f, r * 0.35f);
  }
  const float icon = 220.0f * s;
  batch.Picture(Centered(w * 0.5f, h * 0.56f, icon, icon), PictureId("play"), {1, 1, 1, 1}, 0.0f);
  TextStyle title;
  title.pixelSize = Px(44.0f, s);
  title.bold = true;
  text.Draw("Rewarded video", Centered(w * 0.5f, h * 0.56f - icon * 0.75f, w * 0.9f, 60.0f * s), title);
  TextStyle note;
  note.pixelSize = Px(26.0f, s);
  note.color = {0.85f, 0.87f, 0.95f, 1.0f};
  // The warning needs both a usable close control and time left. Before closing is allowed, and
  // once the time has run out, the other text stands.
  text.Draw(state_.canClose && state_.secondsLeft > 0.0f ? "Closing now gives no reward"
                                                         : "Your reward arrives when the video ends",
            Centered(w * 0.5f, h * 0.56f - icon * 0.75f - 56.0f * s, w * 0.9f, 40.0f * s), note);

  // Progress bar along the bottom.
  const float progress = state_.length > 0.0f ? std::clamp(state_.secondsShown / state_.length, 0.0f, 1.0f) : 0.0f;
  batch.Rect({0, 0, w, 8.0f * s}, {1, 1, 1, 0.2f}, 0.0f);
  // 15 of 30 seconds fill half the width; a length of zero leaves the bar empty instead of
  // dividing by it.
  batch.Rect({0, 0, w * progress, 8.0f * s}, {1.0f, 0.8f, 0.25f, 1.0f}, 0.0f);

  // Countdown badge, top left.
  const float badge = 84.0f * s;
  const rt::PixelRect b{24.0f * s, h - badge - 24.0f * s, badge, badge};
  batch.Rect(b, {0, 0, 0, 0.55f}, badge * 0.5f);
  char seconds[16];
  // Rounded up so that 0.2 seconds left still shows 1, and 0 appears only when the time is over.
  std::snprintf(seconds, sizeof seconds, "%d", int(std::ceil(std::max(0.0f, state_.secondsLeft))));
  TextStyle count;
  count.pixelSize = Px(38.0f, s);
  count.bold = true;
  text.Draw(seconds, b, count);

  if (state_.canClose) {
    const rt::PixelRect c = CloseRect(width, height);
    // Opacity swings between 0.70 and 1.00 about every 1.26 seconds, so the control never fades
    // out.
    const float pulse = 0.85f + 0.15f * std::sin(timeSeconds * 5.0f);
    batch.Picture(c, PictureId("close"), {1, 1, 1, pulse}, 0.0f);
  }
}

// --- leave confirmation ----------------------------------------------------------------------

rt::PixelRect QuitConfirm::CardRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  return Centered(float(width) * 0.5f, float(height) * 0.5f, 560.0f * s, 320.0f * s);
}

rt::PixelRect QuitConfirm::StayRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  // STAY and LEAVE mirror each other about the card's middle: at scale 1 they span 46.8 to 266.8
  // and 293.2 to 513.2 units from its left edge, so no point hits both.
  return Centered(card.x + card.w * 0.28f, card.y + 80.0f * s, 220.0f * s, 86.0f * s);
}

rt::PixelRect QuitConfirm::LeaveRect(int width, int height) const {
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  return Centered(card.x + card.w * 0.72f, card.y + 80.0f * s, 220.0f * s, 86.0f * s);
}

// A click beside the buttons gives None, on the card or off it, and the dialog's state is left as
// it is.
QuitConfirm::Choice QuitConfirm::ClickAt(rt::Vec2 p, int width, int height) const {
  if (!visible_) return Choice::None;
  if (StayRect(width, height).Contains(p)) return Choice::Stay;
  if (LeaveRect(width, height).Contains(p)) return Choice::Leave;
  return Choice::None;
}

void QuitConfirm::Draw(UiBatch& batch, TextPainter& text, int width, int height, rt::Vec2 hover) const {
  if (!visible_) return;
  const float s = CanvasScaleFor(width, height);
  const rt::PixelRect card = CardRect(width, height);
  dialog::Card(batch, width, height, card, s);
  dialog::Title(text, "LEAVE THE GAME?",
                {card.x + 24.0f * s, card.y + card.h - 130.0f * s, card.w - 48.0f * s, 90.0f * s}, s);
  // Hover is tested against the rectangles ClickAt uses, so the button that lights up is the one a
  // click there picks.
  const rt::PixelRect stay = StayRect(width, height), leave = LeaveRect(width, height);
  dialog::Button(batch, text, stay, dialog::kPrimary, dialog::kWhite, "STAY", stay.Contains(hover), s);
  dialog::Button(batch, text, leave, dialog::kWarning, dialog::kInk, "LEAVE", leave.Contains(hover), s);
}

}  // namespace quorbit::desktop
