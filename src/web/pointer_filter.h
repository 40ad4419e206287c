#pragma once
// The page's pointer events (mouse, pen and every finger) as the game's one pointer: the first
// pointer down presses, drags and releases; any other pointer that comes down while it is held
// is ignored from its press to its release, so a second finger never moves, drops or takes the
// first one's item. A cancelled pointer (the browser took the gesture) releases where it was.
#include <cstdint>
#include <optional>

#include "platform/engine.h"

namespace quorbit::web {

/// One pointer event of the page, in the engine's screen space (pixels, origin bottom-left).
struct PagePointer {
  enum class Phase { Down, Move, Up, Cancel };
  Phase phase = Phase::Move;
  int32_t id = 0;      ///< the page's pointerId
  bool mouse = false;  ///< a mouse (moves without a button count as hover)
  int button = 0;      ///< the button that changed (0 = the main one)
  rt::Vec2 position{0.0f};
};

/// What the game's pointer does for one page event.
struct PointerStep {
  enum class Kind { Move, Press, Release };
  Kind kind = Kind::Move;
  rt::Vec2 position{0.0f};
};

class PointerFilter {
 public:
  /// The game's step for `e`, or nothing when it belongs to a pointer the game does not follow.
  [[nodiscard]] std::optional<PointerStep> Take(const PagePointer& e);
  /// True while the followed pointer is down.
  [[nodiscard]] bool held() const { return held_; }
  /// Lets the followed pointer go (the page lost focus or was hidden): the release to feed.
  [[nodiscard]] std::optional<PointerStep> LetGo();

 private:
  bool held_ = false;
  int32_t id_ = 0;
  rt::Vec2 last_{0.0f};
};

/// Hands a step to the engine's input queue, as the desktop's pointer events are.
void Feed(rt::Input& input, const PointerStep& step);

}  // namespace quorbit::web
