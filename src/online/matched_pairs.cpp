#include "online/matched_pairs.h"

#include <algorithm>

#include "match/game_manager.h"
#include "match/player.h"
#include "online/online_rules.h"

namespace quorbit::online {

bool MatchedPairs::Record(int32_t pairId) {
  if (std::find(ids_.begin(), ids_.end(), pairId) != ids_.end()) return false;
  ids_.push_back(pairId);
  return true;
}

void CountPairForSide(Player& side, int32_t pairId) {
  // Once a side is over the line the match is decided: a pair completing after that does not
  // count, so only one side ever crosses it and both devices name the same winner.
  if (const GameManager* gm = GameManager::Instance.get())
    for (const Player* p : {gm->player1.get(), gm->player2.get()})
      if (p && p->score > kWinningScore) return;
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
