// The velocity rule of a held item, step by step.
#include <gtest/gtest.h>

#include "match/drag_rule.h"

namespace quorbit {
namespace {

// Feeds DragVelocity chosen positions and velocities, without a scene, and checks full speed far
// off, braking close in and blending high up. The last test feeds each result back in as the next
// velocity, so it covers how the steps add up.
constexpr float kStep = 0.02f;

TEST(DragRule, FarAwayAndLowItFliesStraightAtTheTargetAtTwentyOne) {
  // The offset is (3, 4, 0), 5 long; the old velocity (7, 7, 7) must leave no trace in the result.
  const rt::Vec3 v = DragVelocity({0, 1, 0}, {3, 5, 0}, {7, 7, 7}, kStep);
  EXPECT_NEAR(glm::length(v), 21.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(rt::Vec3(3, 4, 0))), 1.0f, 1e-5f);
}

TEST(DragRule, WithinTheBrakingDistanceItHalvesItsVelocityEachStep) {
  rt::Vec3 v(4, -2, 1);
  for (int i = 0; i < 4; ++i) {
    const rt::Vec3 next = DragVelocity({0, 1, 0}, {0.1f, 1, 0}, v, kStep);
    EXPECT_FLOAT_EQ(next.x, v.x * 0.5f);
    EXPECT_FLOAT_EQ(next.y, v.y * 0.5f);
    v = next;
  }
}

TEST(DragRule, HighUpItBlendsTowardsSevenRatherThanJumping) {
  const rt::Vec3 v0(0, 0, 0);
  const rt::Vec3 v1 = DragVelocity({0, 12.2f, 0}, {10, 12.2f, 0}, v0, kStep);
  EXPECT_NEAR(v1.x, 7.0f * 0.4f, 1e-5f);
  // From rest, 0.4 of the gap to 7 gives 2.8; this step adds 0.4 of the remaining 4.2, giving
  // 4.48.
  const rt::Vec3 v2 = DragVelocity({0, 13, 0}, {10, 13, 0}, v1, kStep);
  EXPECT_NEAR(v2.x, v1.x + (7.0f - v1.x) * 0.4f, 1e-5f);
}

TEST(DragRule, AHeldItemSettlesOnItsTargetInsteadOfJumpingAroundIt) {
  // Stepping the rule the way the physics does: no step carries the item past the target.
  rt::Vec3 p(0, 2, 0), v(0.0f);
  // About 0.364 away: a single step at 21 would cover 0.42 and overshoot.
  const rt::Vec3 target(0.35f, 2, 0.1f);
  float lastDistance = glm::length(target - p);
  for (int i = 0; i < 60; ++i) {
    v = DragVelocity(p, target, v, kStep);
    p += v * kStep;
    const float d = glm::length(target - p);
    EXPECT_LE(d, lastDistance + 1e-6f);
    lastDistance = d;
  }
  EXPECT_LT(lastDistance, 1e-3f);
  EXPECT_LT(glm::length(v), 1e-2f);
}

}  // namespace
}  // namespace quorbit
