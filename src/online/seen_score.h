#pragma once
// What the device that is not the room's master has seen each side earn: the pairs it saw
// completed at that side's table, or whose destruction the master announced while the pair's
// items lived here. The master's "SyncScore" for a side is taken only up to that count; a claim
// beyond it waits a little (the pair may still be completing here) and, if it never adds up,
// the match ends void on this device: the master lied about a score.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine.h"

namespace quorbit {
class GameManager;
class Player;
}  // namespace quorbit

namespace quorbit::online {

class SeenScore : public rt::Component {
 public:
  /// Records a pair seen earned; true when it was new.
  bool See(int32_t pairId);
  [[nodiscard]] bool Saw(int32_t pairId) const;
  [[nodiscard]] int32_t count() const { return static_cast<int32_t>(ids_.size()); }

  std::optional<int32_t> heldClaim;  ///< a value the master sent that this device has not seen earned yet
  float heldSince = 0;               ///< level time the claim came

 private:
  std::vector<int32_t> ids_;
};

/// How long a claim may run ahead of what this device saw before it counts as a lie, on top of
/// the table move and the destruction's own wait (both devices play the same pair at most a
/// round trip apart).
inline constexpr float kClaimGraceSeconds = 4.0f;

/// On the device that is not the master: the pair counts as seen for `side`.
void SeePair(Player& side, int32_t pairId);
/// On the device that is not the master: the master says `side` scored `value` at `now`.
void TakeMasterScore(Player& side, int32_t value, float now);
/// Settles held claims that now add up; false when one has run ahead of what was seen for
/// longer than `grace` seconds.
[[nodiscard]] bool ClaimsAddUp(GameManager& gm, float now, float grace);

}  // namespace quorbit::online
