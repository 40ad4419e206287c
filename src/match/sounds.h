#pragma once
// The match's sounds through the scene's services (silently nothing when there are none).
#include "match/match_services.h"

namespace quorbit::sounds {

/// Button click; also a picked-up or accepted item.
inline void ClickRight() {
  if (MatchServices* s = MatchServices::Instance.get()) s->ClickRight();
}
/// A refused item.
inline void ClickWrong() {
  if (MatchServices* s = MatchServices::Instance.get()) s->ClickWrong();
}
/// A matched pair.
inline void Win() {
  if (MatchServices* s = MatchServices::Instance.get()) s->Win();
}

}  // namespace quorbit::sounds
