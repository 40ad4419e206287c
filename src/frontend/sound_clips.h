#pragma once
// The game's sound effects, synthesized in memory at start-up: no sound files to ship.
#include <memory>

#include "platform/audio.h"

namespace quorbit::clips {

inline constexpr int kSampleRate = 44100;

/// A short bright click (buttons, picking up, an accepted item). About 60 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeClickRight();
/// A low buzz for a refused item. About 250 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeClickWrong();
/// A rising bright chime for a matched pair. About 700 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeWin();
/// An upward sweep. About 250 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeJump();
/// A noisy thump. About 200 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeGunHit();
/// A soft wooden tick for the last seconds of a level. About 50 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeTick();
/// Two quick high notes. About 300 ms.
[[nodiscard]] std::shared_ptr<const rt::AudioClip> MakeCoin();

}  // namespace quorbit::clips
