/*
 * Translates SDL events into pointer, key and text events, then hands them to the engine. SetSizes
 * must be kept current, because Translate uses those sizes to turn window or touch coordinates
 * into drawable pixels with y pointing up. One finger at a time is tracked from press to release,
 * and CancelTouch ends that sequence when no lift arrives. FeedEngine is a separate step, so the
 * caller can act on a mapped event first.
 */
#include "desktop/input_mapper.h"

#include <algorithm>
#include <cmath>

namespace quorbit::desktop {

// At least 1 each, so a window reporting size 0 cannot cause a division by zero in FromWindow.
void InputMapper::SetSizes(int windowW, int windowH, int drawableW, int drawableH) {
  windowW_ = std::max(1, windowW);
  windowH_ = std::max(1, windowH);
  drawableW_ = std::max(1, drawableW);
  drawableH_ = std::max(1, drawableH);
}

// With an 800 x 600 window and a 1600 x 1200 drawable, the point (100, 50) becomes (200, 1200 -
// 100) = (200, 1100).
rt::Vec2 InputMapper::FromWindow(float x, float y) const {
  const float sx = float(drawableW_) / float(windowW_);
  const float sy = float(drawableH_) / float(windowH_);
  return {x * sx, float(drawableH_) - y * sy};
}

// SDL gives touches as fractions of the window, so only the drawable size is needed: ny 0.25 on a
// height of 1200 gives y = 900.
rt::Vec2 InputMapper::FromTouch(float nx, float ny) const {
  return {nx * float(drawableW_), float(drawableH_) - ny * float(drawableH_)};
}

rt::Vec2 InputMapper::Lifted(rt::Vec2 finger) {
  const rt::Vec2 d = finger - fingerDownAt_;
  // Keeps the farthest distance, not the current one, so the lift does not shrink when the finger
  // moves back towards its start.
  fingerTravel_ = std::max(fingerTravel_, std::sqrt(d.x * d.x + d.y * d.y));
  // On a height of 1000 the full lift is 80 pixels: a travel of 30 lifts by 30, a travel of 200 by
  // 80. The result is capped at 999 to keep the pointer on screen.
  const float lift = std::min(fingerTravel_, kTouchLiftShare * float(drawableH_));
  return {finger.x, std::min(finger.y + lift, float(drawableH_ - 1))};
}

std::optional<MappedEvent> InputMapper::Translate(const SDL_Event& e) {
  using K = MappedEvent::Kind;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return MappedEvent{K::PointerMove, FromWindow(float(e.motion.x), float(e.motion.y)), {}, {}};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return MappedEvent{e.type == SDL_MOUSEBUTTONDOWN ? K::PointerPress : K::PointerRelease,
                         FromWindow(float(e.button.x), float(e.button.y)),
                         {},
                         {}};
    case SDL_FINGERDOWN:
      // Further fingers are ignored until the first one lifts; their motion and lift events fail
      // the id checks below.
      if (fingerDown_) return std::nullopt;  // the first finger drives the pointer
      fingerDown_ = true;
      finger_ = e.tfinger.fingerId;
      fingerDownAt_ = FromTouch(e.tfinger.x, e.tfinger.y);
      fingerTravel_ = 0.0f;
      // Stored from the press on, so CancelTouch has a position even if the finger never moves.
      fingerAt_ = fingerDownAt_;
      return MappedEvent{K::PointerPress, fingerAt_, {}, {}, true};
    case SDL_FINGERMOTION:
      if (!fingerDown_ || e.tfinger.fingerId != finger_) return std::nullopt;
      fingerAt_ = Lifted(FromTouch(e.tfinger.x, e.tfinger.y));
      return MappedEvent{K::PointerMove, fingerAt_, {}, {}, true};
    case SDL_FINGERUP:
      if (!fingerDown_ || e.tfinger.fingerId != finger_) return std::nullopt;
      fingerDown_ = false;
      // Released where the held item is seen, above the finger.
      return MappedEvent{K::PointerRelease, Lifted(FromTouch(e.tfinger.x, e.tfinger.y)), {}, {}, true};
    case SDL_APP_WILLENTERBACKGROUND:
    // No lift may follow once the app leaves the foreground, so a held finger is released now.
    case SDL_APP_TERMINATING: return CancelTouch();
    case SDL_TEXTINPUT: return MappedEvent{K::Text, {}, {}, std::string(e.text.text)};
    case SDL_KEYDOWN: {
      const SDL_Keycode k = e.key.keysym.sym;
      // The order of these tests matters. Backspace comes before the repeat check so that holding
      // it keeps deleting, while a held Enter submits only once.
      if (k == SDLK_BACKSPACE && textFocused_) return MappedEvent{K::Backspace, {}, {}, {}};
      if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && textFocused_ && !e.key.repeat)
        return MappedEvent{K::Submit, {}, {}, {}};
      if (e.key.repeat) return std::nullopt;
      // Escape, F11 and Ctrl+C are tested before the text focus check, so they also work while
      // typing.
      if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) return MappedEvent{K::Escape, {}, rt::Key::Escape, {}};
      if (k == SDLK_F11) return MappedEvent{K::ToggleFullscreen, {}, rt::Key::F11, {}};
      if (k == SDLK_c && (e.key.keysym.mod & KMOD_CTRL)) return MappedEvent{K::Copy, {}, {}, {}};
      // Letters typed into a text field are text, not game keys.
      if (textFocused_) return std::nullopt;
      if (k == SDLK_SPACE) return MappedEvent{K::Key, {}, rt::Key::Space, {}};
      if (k == SDLK_e) return MappedEvent{K::Key, {}, rt::Key::E, {}};
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Releases at the last pointer position given, as there is no event to take one from. Clearing
// fingerDown_ means a late lift, or a second call, produces nothing.
std::optional<MappedEvent> InputMapper::CancelTouch() {
  if (!fingerDown_) return std::nullopt;
  fingerDown_ = false;
  return MappedEvent{MappedEvent::Kind::PointerRelease, fingerAt_, {}, {}, true};
}

void FeedEngine(rt::Input& input, const MappedEvent& e) {
  using K = MappedEvent::Kind;
  switch (e.kind) {
    case K::PointerMove: input.MovePointer(e.position); break;
    case K::PointerPress:
      // The pointer moves first so that the press counts at the event's position; a touch has no
      // earlier motion to put it there.
      input.MovePointer(e.position);
      input.PressPointer();
      break;
    case K::PointerRelease:
      input.MovePointer(e.position);
      input.ReleasePointer();
      if (e.touch) input.MovePointer(kNoPointer);  // the release is handled where it was; then no hover
      break;
    case K::Key: input.PressKey(e.key); break;
    case K::Text: input.TypeText(e.text); break;
    case K::Backspace: input.Backspace(); break;
    case K::Submit: input.Submit(); break;
    case K::Escape:
    case K::ToggleFullscreen:
    case K::Copy: break;
  }
}

}  // namespace quorbit::desktop
