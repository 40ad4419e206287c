#include "online/seen_score.h"

#include <algorithm>

#include "match/game_manager.h"
#include "match/player.h"

namespace quorbit::online {

namespace {
SeenScore& SeenOf(Player& side) {
  SeenScore* s = side.GetComponent<SeenScore>();
  return s ? *s : side.gameObject().AddComponent<SeenScore>();
}

// Takes the held claim once it adds up.
void Settle(Player& side, SeenScore& seen) {
  if (seen.heldClaim && *seen.heldClaim <= seen.count()) {
    side.score = *seen.heldClaim;
    seen.heldClaim.reset();
  }
}
}  // namespace

bool SeenScore::See(int32_t pairId) {
  if (Saw(pairId)) return false;
  ids_.push_back(pairId);
  return true;
}

bool SeenScore::Saw(int32_t pairId) const { return std::find(ids_.begin(), ids_.end(), pairId) != ids_.end(); }

void SeePair(Player& side, int32_t pairId) {
  // Per side: where the two copies disagreed about a press, this copy may have completed at one
  // table a pair the master completed at the other.
  SeenScore& seen = SeenOf(side);
  seen.See(pairId);
  Settle(side, seen);
}

void TakeMasterScore(Player& side, int32_t value, float now) {
  SeenScore& seen = SeenOf(side);
  if (value <= seen.count()) {
    side.score = value;
    seen.heldClaim.reset();
    return;
  }
  // Ahead of what this device saw: hold it (the first time it came counts).
  if (!seen.heldClaim) seen.heldSince = now;
  seen.heldClaim = value;
}

bool ClaimsAddUp(GameManager& gm, float now, float grace) {
  for (Player* side : {gm.player1.get(), gm.player2.get()}) {
    if (!side) continue;
    SeenScore* seen = side->GetComponent<SeenScore>();
    if (!seen) continue;
    Settle(*side, *seen);
    if (seen->heldClaim && now - seen->heldSince > grace) return false;
  }
  return true;
}

}  // namespace quorbit::online
