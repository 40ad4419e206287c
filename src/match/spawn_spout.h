#pragma once
// Moves the spawn point for every copy of the pour: each copy starts at the next point of a
// golden-angle walk around a ring about where the scene put the spawn point. Two copies can be
// made before a physics step moves the first one (several frames fit in one step, and a frame
// can see no step at all), so they must not start in one place: the last three points of the
// walk lie at least 0.88 x the ring's radius (0.97 m) from each other, more than the largest
// item across; points nearer than that are five or more copies apart, by when the earlier copy
// has fallen well away.
#include "platform/engine.h"

namespace quorbit {

class SpawnSpout : public rt::Component {
 public:
  float radius = 1.1f;  ///< of the ring (m), in the horizontal plane

  /// Remembers where the scene put the spawn point.
  void Awake() override;
  /// Moves the spawn point to the next point of the walk, for the next copy.
  void Next();

 private:
  rt::Vec3 home_{0.0f};
  uint32_t step_ = 0;
};

}  // namespace quorbit
