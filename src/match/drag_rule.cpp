#include "match/drag_rule.h"

#include <algorithm>

namespace quorbit {

namespace {
constexpr float kBrakeDistance = 0.16f;
constexpr float kHighFlightHeight = 12.2f;
constexpr float kLowSpeed = 21.0f;
constexpr float kHighSpeed = 7.0f;
constexpr float kHighBlend = 0.4f;
// At full speed a step covers 0.42: from closer than that it would jump past the target and
// then back, for ever, without reaching the braking distance. Within the last stretch each
// step covers half the remaining way instead, and the braking steps then settle it on the
// target.
constexpr float kApproachFraction = 0.5f;
}  // namespace

rt::Vec3 DragVelocity(const rt::Vec3& position, const rt::Vec3& target, const rt::Vec3& velocity, float stepSeconds) {
  const rt::Vec3 toTarget = target - position;
  const float distance = glm::length(toTarget);
  if (distance < kBrakeDistance) return velocity + (rt::Vec3(0.0f) - velocity) * 0.5f;
  const rt::Vec3 direction = toTarget / distance;
  if (position.y < kHighFlightHeight) {
    const float approach = stepSeconds > 0.0f ? kApproachFraction * distance / stepSeconds : kLowSpeed;
    return direction * std::min(kLowSpeed, approach);
  }
  return velocity + (direction * kHighSpeed - velocity) * kHighBlend;
}

}  // namespace quorbit
