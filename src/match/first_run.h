#pragma once
// What a new player starts with, written once: the main menu writes it on the first start, and
// a run that starts past the menu writes the same.
#include <cstdint>

#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit {

/// Players an online room holds.
inline constexpr int32_t kRoomSize = 2;

/// Writes the first-run progress (room size, 10 hints, 10 extra-time boosts, rating 1000) unless
/// it was written before ("FirstElo" marks it).
inline void WriteFirstRunProgress(rt::Prefs& prefs) {
  if (!prefs.IsClear(pref::kFirstElo)) return;
  prefs.Set(pref::kSizeRoom, kRoomSize);
  prefs.Set(pref::kHint, 10);
  prefs.Set(pref::kExtraTime, 10);
  prefs.Set(pref::kElo, 1000);
  prefs.Set(pref::kFirstElo, true);
}

}  // namespace quorbit
