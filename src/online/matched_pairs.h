#pragma once
// The master client's count of what each side matched: the pair ids it completed at that side's
// table. A side's score is this count; a "SyncScore" from the other device that disagrees with
// it changes nothing on the master client.
#include <cstdint>
#include <vector>

#include "platform/engine.h"

namespace quorbit {
class Player;
}  // namespace quorbit

namespace quorbit::online {

class MatchedPairs : public rt::Component {
 public:
  /// Records a completed pair once; true when it was new.
  bool Record(int32_t pairId);
  /// Pairs recorded.
  [[nodiscard]] int32_t count() const { return static_cast<int32_t>(ids_.size()); }

 private:
  std::vector<int32_t> ids_;
};

/// On the master client: records the pair for the side and sets the side's score to the count.
void CountPairForSide(Player& side, int32_t pairId);
/// The master client's count for the side (its score when it keeps none: offline, tests).
[[nodiscard]] int32_t MasterCount(const Player& side);

}  // namespace quorbit::online
