#pragma once
// What the built-in player sees: where items appear on the screen, which of them it can see
// (not hidden under others or behind the interface), and where the interface takes presses.
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace quorbit {
class Object;
}

namespace quorbit::app {

/// One item as the camera shows it.
struct Sighting {
  Object* item = nullptr;
  rt::Vec2 center{0.0f};   ///< screen point of the item's centre
  float depth = 0.0f;      ///< distance in front of the camera
  bool visible = false;    ///< some part of it can be pressed directly
  rt::Vec2 pressAt{0.0f};  ///< where a press reaches it (valid when visible)
};

/// True when the interface would take a press at `point` (a button, slider or blocking image).
[[nodiscard]] bool InterfaceAt(rt::Engine& engine, rt::Vec2 point);

/// Every item in front of the camera and on the screen, with what of it is visible; only those
/// carrying `onlyId` when it is 0 or more (each item is looked at alone, so they come out the same).
[[nodiscard]] std::vector<Sighting> LookAtItems(rt::Engine& engine, const rt::Camera& camera, int onlyId = -1);

/// The screen point of a world point.
[[nodiscard]] rt::Vec2 ScreenPoint(const rt::Camera& camera, const rt::Vec3& world);

/// The centre of a UI element's rectangle on the screen.
[[nodiscard]] rt::Vec2 CenterOf(const rt::GameObject& element);

}  // namespace quorbit::app
