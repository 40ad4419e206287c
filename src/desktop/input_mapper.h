#pragma once
// Turns SDL mouse, touch and keyboard events into pointer and key events in the engine's screen
// space (pixels, origin bottom-left). Mouse and touch share one path; the mouse events SDL
// synthesises from touches are ignored so a tap never counts twice.
#include <SDL.h>

#include <optional>
#include <string>

#include "platform/engine.h"

namespace quorbit::desktop {

/// One translated event.
struct MappedEvent {
  /// What happened.
  enum class Kind {
    PointerMove,
    PointerPress,
    PointerRelease,
    Key,
    Text,
    Backspace,
    Submit,
    Escape,
    ToggleFullscreen,
    Copy
  };
  Kind kind = Kind::PointerMove;  ///< the event's kind
  rt::Vec2 position{0.0f};        ///< pointer events
  rt::Key key = rt::Key::Space;   ///< Key events
  std::string text;               ///< Text events (UTF-8)
  bool touch = false;             ///< pointer events from a finger (a finger that lifts leaves no hover)
};

/// Where the pointer goes when a finger lifts: off every screen, so nothing stays lit.
inline constexpr rt::Vec2 kNoPointer{-100000.0f, -100000.0f};
/// How far above a dragging finger the pointer rides, as a share of the screen's height: a held
/// item drawn at the finger would be hidden under it.
inline constexpr float kTouchLiftShare = 0.08f;

class InputMapper {
 public:
  /// Sets the window size in SDL's units and the drawable size in pixels (HiDPI aware).
  void SetSizes(int windowW, int windowH, int drawableW, int drawableH);
  /// Translates one SDL event, or nothing when it is not an input the game takes.
  [[nodiscard]] std::optional<MappedEvent> Translate(const SDL_Event& e);
  /// Whether Backspace/Enter go to a focused text field.
  void SetTextFieldFocused(bool focused) { textFocused_ = focused; }
  /// Forgets a finger whose lift will never come (the window lost focus, the app went to the
  /// background, the system took the touch): the release it would have made, or nothing.
  [[nodiscard]] std::optional<MappedEvent> CancelTouch();

 private:
  [[nodiscard]] rt::Vec2 FromWindow(float x, float y) const;
  [[nodiscard]] rt::Vec2 FromTouch(float nx, float ny) const;
  /// The pointer for the held finger at `finger`: lifted by as much as it has moved from where
  /// it went down, up to the full lift, so a tap stays where it was and a drag never jumps.
  [[nodiscard]] rt::Vec2 Lifted(rt::Vec2 finger);

  int windowW_ = 1, windowH_ = 1, drawableW_ = 1, drawableH_ = 1;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
  rt::Vec2 fingerAt_{0.0f};  // the pointer last given for the held finger (lifted)
  rt::Vec2 fingerDownAt_{0.0f};
  float fingerTravel_ = 0.0f;  // farthest the held finger has been from where it went down
  bool textFocused_ = false;
};

/// Hands a mapped pointer or key event to the engine's input queue; other kinds are ignored.
void FeedEngine(rt::Input& input, const MappedEvent& e);

}  // namespace quorbit::desktop
