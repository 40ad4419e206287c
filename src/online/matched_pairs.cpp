#include "online/matched_pairs.h"

#include <algorithm>

#include "match/player.h"

namespace quorbit::online {

bool MatchedPairs::Record(int32_t pairId) {
  if (std::find(ids_.begin(), ids_.end(), pairId) != ids_.end()) return false;
  ids_.push_back(pairId);
  return true;
}

void CountPairForSide(Player& side, int32_t pairId) {
  MatchedPairs* pairs = side.GetComponent<MatchedPairs>();
  if (!pairs) pairs = &side.gameObject().AddComponent<MatchedPairs>();
  pairs->Record(pairId);
  side.score = pairs->count();
}

int32_t MasterCount(const Player& side) {
  const MatchedPairs* pairs = side.GetComponent<MatchedPairs>();
  return pairs ? pairs->count() : side.score;
}

}  // namespace quorbit::online
