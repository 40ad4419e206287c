#pragma once
// The online match's numbers, each written once: where the match is decided and what it does to
// the rating.
#include <cstdint>

#include "match/quit_penalty.h"

namespace quorbit::online {

/// A side whose score goes above this has won the match.
inline constexpr int32_t kWinningScore = 25;
/// Rating points a win adds, a loss takes away, and leaving a running match takes away.
inline constexpr int32_t kEloWin = 15;
inline constexpr int32_t kEloLoss = 8;
inline constexpr int32_t kEloQuit = kQuitPenalty;  // held as pending while a match runs

}  // namespace quorbit::online
