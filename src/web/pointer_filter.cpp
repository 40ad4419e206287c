/*
 * Narrows the page's many pointers to one: Take checks each event against the held id and either
 * drops it or turns it into a step. Take and LetGo share held_, id_ and last_, and Feed passes a
 * step on to the engine.
 */
#include "web/pointer_filter.h"

namespace quorbit::web {

std::optional<PointerStep> PointerFilter::Take(const PagePointer& e) {
  using P = PagePointer::Phase;
  using K = PointerStep::Kind;
  switch (e.phase) {
    case P::Down:
      if (held_ || e.button != 0) return std::nullopt;  // the first pointer drives the game
      held_ = true;
      id_ = e.id;
      last_ = e.position;
      return PointerStep{K::Press, e.position};
    case P::Move:
      if (held_) {
        if (e.id != id_) return std::nullopt;
        last_ = e.position;
        return PointerStep{K::Move, e.position};
      }
      // A hovering mouse moves the pointer (buttons light up); a finger or pen up does not exist.
      if (!e.mouse) return std::nullopt;
      return PointerStep{K::Move, e.position};
    case P::Up:
      // An up for another button leaves the hold in place.
      if (!held_ || e.id != id_ || e.button != 0) return std::nullopt;
      held_ = false;
      return PointerStep{K::Release, e.position};
    case P::Cancel:
      if (!held_ || e.id != id_) return std::nullopt;
      held_ = false;
      // Uses last_ because a cancel event's own position may not be where the pointer was.
      return PointerStep{K::Release, last_};
  }
  return std::nullopt;
}

std::optional<PointerStep> PointerFilter::LetGo() {
  if (!held_) return std::nullopt;
  held_ = false;
  return PointerStep{PointerStep::Kind::Release, last_};
}

void Feed(rt::Input& input, const PointerStep& step) {
  // Moves first, so that a press or release happens at the step's position.
  input.MovePointer(step.position);
  if (step.kind == PointerStep::Kind::Press) input.PressPointer();
  if (step.kind == PointerStep::Kind::Release) input.ReleasePointer();
}

}  // namespace quorbit::web
