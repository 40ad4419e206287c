// The UI model: layout on the canvas, buttons, sliders, text fields, UTF-16 lengths.
#include <algorithm>
#include <cmath>

#include "engine/engine_impl.h"

namespace rt {

namespace {

// Length in bytes of the UTF-8 sequence at s[i] and its UTF-16 units; an invalid byte is
// one byte and one unit.
std::pair<size_t, int> NextCodePoint(const std::string& s, size_t i) {
  // The cast matters because char may be signed, and a byte such as 0xE2 would then compare as a
  // negative number.
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = 1;
  int units = 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. They keep a length of
  // 1, as do stray continuation bytes and 0xF5 upwards.
  if (b >= 0xC2 && b <= 0xDF) len = 2;
  else if (b >= 0xE0 && b <= 0xEF) len = 3;
  else if (b >= 0xF0 && b <= 0xF4) {
    // Four-byte sequences encode code points above U+FFFF, which UTF-16 writes as a surrogate
    // pair.
    len = 4;
    units = 2;
  }
  if (len == 1) return {1, 1};
  // A sequence cut off by the end of the string counts as one invalid byte, so the loop below
  // never reads past the end and callers still advance.
  if (i + len > s.size()) return {1, 1};
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
  return {len, units};
}

}  // namespace

// Counts by walking the code points: one ASCII letter, one two-byte letter and one four-byte emoji
// are 7 bytes but 1 + 1 + 2 = 4 units.
int Utf16Length(const std::string& utf8) {
  int n = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto [len, units] = NextCodePoint(utf8, i);
    i += len;
    n += units;
  }
  return n;
}

// --- UIRect ----------------------------------------------------------------------------------

PixelRect CanvasRect(const Screen& s) {
  // At least one pixel each way keeps the upper bounds of the clamps below from falling under
  // their lower bound of 1.
  const float sw = static_cast<float>(std::max(1, s.width)), sh = static_cast<float>(std::max(1, s.height));
  // The smaller ratio makes the whole canvas fit; the other direction gets bars, split evenly by
  // the return below.
  const float scale = std::min(sw / kCanvasWidth, sh / kCanvasHeight);
  const float w = std::clamp(std::round(kCanvasWidth * scale), 1.0f, sw);
  const float h = std::clamp(std::round(kCanvasHeight * scale), 1.0f, sh);
  return PixelRect{std::floor((sw - w) * 0.5f), std::floor((sh - h) * 0.5f), w, h};
}

float UIRect::CanvasScale() const {
  const Screen& s = engine().screen();
  return std::min(static_cast<float>(s.width) / kCanvasWidth, static_cast<float>(s.height) / kCanvasHeight);
}

// Works out the rectangle afresh on each call, recursing through the ancestors that have a UIRect,
// so a moved parent or a resized screen shows at once.
PixelRect UIRect::ScreenRect() const {
  const Screen& s = engine().screen();
  const float scale = CanvasScale();
  const UIRect* parentRect = nullptr;
  // Ancestors without a UIRect are skipped; the nearest one that has it is the parent for layout.
  for (GameObject* g = gameObject().parent(); g && !parentRect; g = g->parent())
    parentRect = EngineInternals::RectOf(*g);
  PixelRect parent;
  if (parentRect) {
    parent = parentRect->ScreenRect();
  } else if (stretch) {
    // A stretched UI root covers the whole screen (fades, full-screen panels).
    return PixelRect{0.0f, 0.0f, static_cast<float>(s.width), static_cast<float>(s.height)};
  } else {
    parent = CanvasRect(s);
  }
  // Under a parent, stretch takes the parent's rectangle as it is; size, anchor, offset and pivot
  // play no part.
  if (stretch) return parent;
  const float w = size.x * scale, h = size.y * scale;
  // With parent x 100 and width 400, anchor 0.5, offset 10 and scale 2, ax is 100 + 200 + 20 =
  // 320. A size of 50 is 100 pixels wide, so pivot 0.5 puts the left edge at 270.
  const float ax = parent.x + anchor.x * parent.w + offset.x * scale;
  const float ay = parent.y + anchor.y * parent.h + offset.y * scale;
  return PixelRect{ax - pivot.x * w, ay - pivot.y * h, w, h};
}

// --- Button ----------------------------------------------------------------------------------

void Button::Click() {
  if (!interactable) return;
  // A listener may change the listeners (or destroy the button): run a copy.
  const auto listeners = listeners_;
  for (const auto& f : listeners)
    if (f) f();
}

// The order of the tests is the priority: a disabled button looks disabled even while pressed or
// hovered.
Button::Look Button::look() const {
  if (!interactable) return Look::Disabled;
  if (pressed) return Look::Pressed;
  if (hovered) return Look::Hover;
  return Look::Normal;
}

// --- Slider ----------------------------------------------------------------------------------

void Slider::SetValue(float v) {
  v = std::isfinite(v) ? Clamp01(v) : 0.0f;
  // Compared after clamping, so 1.7 on a slider already at 1 raises no event. This also ends the
  // recursion when a listener sets the same value again.
  if (v == value_) return;
  value_ = v;
  const auto listeners = listeners_;
  for (const auto& f : listeners)
    if (f) f(v);
}

void Slider::SetValueWithoutNotify(float v) { value_ = std::isfinite(v) ? Clamp01(v) : 0.0f; }

// --- InputField ------------------------------------------------------------------------------

void InputField::Type(const std::string& utf8) {
  // Edits a copy, so text changes in one step, and only if something was accepted.
  std::string next = text;
  int units = Utf16Length(text);
  bool changed = false;
  for (size_t i = 0; i < utf8.size();) {
    const auto [len, u] = NextCodePoint(utf8, i);
    const auto b = static_cast<unsigned char>(utf8[i]);
    // A one-line field keeps no control characters (newlines, tabs, escapes).
    const bool control = len == 1 && (b < 0x20 || b == 0x7F);
    if (!control) {
      // Stops at the first code point that doesn't fit instead of trying later ones: with 11 of 12
      // units used, an emoji of 2 units ends the input even if a letter follows. A limit of 0 or
      // less means no limit.
      if (characterLimit > 0 && units + u > characterLimit) break;
      next.append(utf8, i, len);
      units += u;
      changed = true;
    }
    i += len;
  }
  if (!changed) return;
  text = std::move(next);
  const auto listeners = change_;
  for (const auto& f : listeners)
    if (f) f(text);
}

void InputField::Backspace() {
  if (text.empty()) return;
  // Remove the last code point (a lone invalid byte counts as one).
  size_t last = 0;
  // NextCodePoint only reads forwards, so the scan starts at the front; last ends up at the start
  // of the final code point.
  for (size_t i = 0; i < text.size();) {
    last = i;
    i += NextCodePoint(text, i).first;
  }
  text.erase(last);
  const auto listeners = change_;
  for (const auto& f : listeners)
    if (f) f(text);
}

// Keeps at most one field focused through the engine's focusedField: the previous holder loses its
// flag before this one takes over.
void InputField::Focus() {
  Engine::Impl& m = EngineInternals::ImplOf(engine());
  if (InputField* other = m.focusedField.get(); other && other != this) other->focused = false;
  focused = true;
  m.focusedField = this;
}

void InputField::SubmitText() {
  // The copy gives each listener the same string, even if one of them clears or edits the field.
  const std::string submitted = text;
  const auto listeners = submit_;
  for (const auto& f : listeners)
    if (f) f(submitted);
}

}  // namespace rt
