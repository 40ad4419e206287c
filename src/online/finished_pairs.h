#pragma once
// The other device's own completed pairs, between their completion there and the master
// client's destruction: the pair leaves its table at once (so the table is free as soon as the
// pair completes on this device, as the master client's is), and its items are kept out of
// sight until the destruction arrives. A pair the master client never destroys comes back onto
// the heap after a bound, and follows the master client's copy again.
#include <cstdint>
#include <vector>

#include "platform/engine.h"

namespace quorbit {
class Object;
class Player;
}  // namespace quorbit

namespace quorbit::online {

class FinishedPairs {
 public:
  /// Seconds a finished pair waits for the master client's destruction, beyond two round trips.
  static constexpr float kDestroyWaitSeconds = 3.0f;

  /// Takes the side's completed pair off its table and out of sight.
  void Hide(Player& side, float now);
  /// Brings back, onto the heap, what has waited longer than `bound` seconds.
  void RestoreOverdue(float now, float bound);
  /// The ids of the pairs waiting: matched here, not yet in the master client's list.
  [[nodiscard]] std::vector<int32_t> waitingIds() const;

 private:
  struct Waiting {
    rt::Ref<Object> item;
    float since = 0.0f;
  };
  std::vector<Waiting> items_;
};

}  // namespace quorbit::online
