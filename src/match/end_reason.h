#pragma once
// Why an online match ended, for the result panel's reason line.
#include <cstdint>

namespace quorbit {

enum class EndReason : int32_t {
  Decided = 0,          ///< by the score (or offline: by the level's own end)
  OpponentLeft = 1,     ///< the other player quit or dropped: a win
  ConnectionLost = 2,   ///< this device lost its room connection: no result, no rating change
  OpponentCheated = 3,  ///< the room's master claimed a score this device never saw earned: void, no rating change
};

/// The reason line's text: "" when the match was decided by the score.
[[nodiscard]] inline const char* EndReasonText(EndReason reason) {
  switch (reason) {
    case EndReason::OpponentLeft: return "OPPONENT LEFT";
    case EndReason::ConnectionLost: return "CONNECTION LOST";
    case EndReason::OpponentCheated: return "OPPONENT CHEATED";
    case EndReason::Decided: break;
  }
  return "";
}

}  // namespace quorbit
