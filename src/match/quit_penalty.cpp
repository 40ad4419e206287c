/*
 * Keeps one owed penalty in the preferences: holding it again overwrites it instead of adding up,
 * and paying moves it to the rating.
 */
#include "match/quit_penalty.h"

#include <algorithm>

#include "platform/pref_keys.h"
#include "platform/saturating.h"

namespace quorbit {

void HoldQuitPenalty(rt::Prefs& prefs) { prefs.Set(pref::kEloQuitPending, kQuitPenalty); }

void DropQuitPenalty(rt::Prefs& prefs) {
  if (prefs.Get(pref::kEloQuitPending) != 0) prefs.Set(pref::kEloQuitPending, 0);
}

bool PayPendingQuitPenalty(rt::Prefs& prefs) {
  // Never more than one match's penalty, whatever the stored value says.
  const int32_t owed = std::min(prefs.Get(pref::kEloQuitPending), kQuitPenalty);
  if (owed <= 0) return false;
  // A rating of 100 with 15 pending becomes 85; a stored 40 would also cost only 15.
  prefs.Set(pref::kElo, rt::SaturatingAdd(prefs.Get(pref::kElo), -owed));
  prefs.Set(pref::kEloQuitPending, 0);
  return true;
}

}  // namespace quorbit
