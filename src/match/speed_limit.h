#pragma once
// A speed limit for loose heap items. Poured items hit the heap at 15-25 m/s (their push and
// an 11 m fall), and an item knocked by a drag can fly off as fast: at one physics step of
// 0.02 s that is 30-50 cm a step, deeper than the solver can push back out of a 300-item heap
// in time, and fast enough to be flung over a wall. Only the device that decides the heap
// limits it; online the other device's copies follow the stream.
#include "platform/engine.h"

namespace quorbit {

class SpeedLimit : public rt::Component {
 public:
  /// Fastest a loose item moves (m/s), checked before every physics step.
  float maxSpeed = 8.0f;
  /// Items less than this far (m) below the spawn point move freely: the pour's copies must
  /// clear the spout as fast as ever, or the next copy starts inside one.
  float spoutClearance = 2.0f;

  void FixedUpdate() override;
};

}  // namespace quorbit
