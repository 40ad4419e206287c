#pragma once
// The rating penalty for leaving a running online match. It is held as pending from the moment
// the match starts and dropped when the match ends by its rules (a score, the opponent gone), so
// a device that never comes to the end (killed, crashed, cut off) pays it at its next start,
// as one that quits does at once.
#include <cstdint>

#include "platform/prefs.h"

namespace quorbit {

/// Rating points leaving a running online match takes away.
inline constexpr int32_t kQuitPenalty = 15;

/// The match started: the penalty is owed until it ends by its rules.
void HoldQuitPenalty(rt::Prefs& prefs);
/// The match ended by its rules: nothing is owed.
void DropQuitPenalty(rt::Prefs& prefs);
/// Takes a penalty still owed from an earlier run off the rating; true when there was one.
[[nodiscard]] bool PayPendingQuitPenalty(rt::Prefs& prefs);

}  // namespace quorbit
