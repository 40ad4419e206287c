/*
 * Computes each frame's offset from a step counter alone, relative to the home position that Awake
 * stored.
 */
#include "match/spawn_spout.h"

#include <cmath>

namespace quorbit {

namespace {
constexpr float kGoldenAngle = 2.39996323f;  // radians
constexpr uint32_t kRings = 16;
}  // namespace

void SpawnSpout::Awake() { home_ = gameObject().localPosition(); }

void SpawnSpout::Update() {
  ++step_;
  // The root gives the rings equal area; step 16 wraps to 0.177 of the radius.
  const float r = radius * std::sqrt((static_cast<float>(step_ % kRings) + 0.5f) / static_cast<float>(kRings));
  const float a = kGoldenAngle * static_cast<float>(step_);
  gameObject().SetLocalPosition(home_ + rt::Vec3(r * std::cos(a), 0.0f, r * std::sin(a)));
}

}  // namespace quorbit
