#pragma once
// Watches the heap for what a player would see go wrong and prints one line at each level end:
// among the items lying loose in the heap, the deepest overlap between two and between an item and the stage, the
// longest time a pair of items stayed more than 2 cm inside each other, and how many items had their centre below the
// floor's top. For soaks; it walks every contact each physics step, so it is off unless asked for.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "platform/engine.h"

namespace quorbit {
class GameManager;
}

namespace quorbit::app {

class HeapWatch : public rt::Component {
 public:
  /// Where the lines go.
  std::FILE* out = stdout;
  /// A pair deeper than this counts as visibly sunk (m).
  float deepOverlap = 0.02f;

  /// Each physics step: measures the contacts of the step before.
  void FixedUpdate() override;
  /// At a level's end: prints what was measured over it and starts again.
  void Update() override;

 private:
  void Reset();

  rt::Ref<GameManager> watched_;
  bool reported_ = false;
  float deepestItems_ = 0.0f;
  float deepestStage_ = 0.0f;
  float longestDeep_ = 0.0f;
  int belowFloor_ = 0;
  std::map<std::pair<const void*, const void*>, float> deepFor_;  // seconds each pair has been deep in a row
  std::map<const void*, bool> wasBelow_;                          // items seen below the floor
};

}  // namespace quorbit::app
