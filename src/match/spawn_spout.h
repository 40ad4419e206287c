#pragma once
// Keeps the spawn point moving: every frame it hops to the next point of a golden-angle
// pattern in a small disc around where the scene put it. Items are poured one per frame at
// most, so no two of them are ever made inside each other (two bodies made at one spot in one
// physics step jam or fly apart).
#include "platform/engine.h"

namespace quorbit {

class SpawnSpout : public rt::Component {
 public:
  float radius = 1.1f;  ///< size of the disc (m), in the horizontal plane

  /// Remembers where the scene put the spawn point.
  void Awake() override;
  /// Hops to the next point of the pattern.
  void Update() override;

 private:
  rt::Vec3 home_{0.0f};
  uint32_t step_ = 0;
};

}  // namespace quorbit
