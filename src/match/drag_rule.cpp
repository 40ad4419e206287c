#include "match/drag_rule.h"

namespace quorbit {

namespace {
constexpr float kBrakeDistance = 0.16f;
constexpr float kHighFlightHeight = 12.2f;
constexpr float kLowSpeed = 21.0f;
constexpr float kHighSpeed = 7.0f;
constexpr float kHighBlend = 0.4f;
}  // namespace

rt::Vec3 DragVelocity(const rt::Vec3& position, const rt::Vec3& target, const rt::Vec3& velocity) {
  const rt::Vec3 toTarget = target - position;
  if (glm::length(toTarget) < kBrakeDistance) return velocity + (rt::Vec3(0.0f) - velocity) * 0.5f;
  const rt::Vec3 direction = rt::NormalizedOrZero(toTarget);
  if (position.y < kHighFlightHeight) return direction * kLowSpeed;
  return velocity + (direction * kHighSpeed - velocity) * kHighBlend;
}

}  // namespace quorbit
