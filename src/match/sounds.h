#pragma once
// The match's sounds through the run's sound manager (silently nothing when there is none).
#include "frontend/sound_manager.h"

namespace quorbit::sounds {

/// Button click; also a picked-up or accepted item.
inline void ClickRight() {
  if (SoundManager* s = SoundManager::Instance.get()) s->PlayClickRight();
}
/// A refused item.
inline void ClickWrong() {
  if (SoundManager* s = SoundManager::Instance.get()) s->PlayClickWrong();
}
/// A matched pair.
inline void Win() {
  if (SoundManager* s = SoundManager::Instance.get()) s->PlaySoundWin();
}

}  // namespace quorbit::sounds
