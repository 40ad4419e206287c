/*
 * Walks the spawn object round home_, which Awake must have stored before the first Next.
 */
#include "match/spawn_spout.h"

#include <cmath>

namespace quorbit {

namespace {
constexpr float kGoldenAngle = 2.39996323f;  // radians
}  // namespace

void SpawnSpout::Awake() { home_ = gameObject().localPosition(); }

void SpawnSpout::Next() {
  ++step_;
  // Counted from home_, not from the last point, so the steps never add up to a drift.
  const float a = kGoldenAngle * static_cast<float>(step_);
  gameObject().SetLocalPosition(home_ + rt::Vec3(radius * std::cos(a), 0.0f, radius * std::sin(a)));
}

}  // namespace quorbit
