#pragma once
// The game's short sound effects: clicks and the wrong-item sound on one own audio source,
// the win and other effects as self-removing copies of sound templates.
#include <memory>

#include "platform/audio.h"
#include "platform/engine.h"

namespace quorbit {

class SoundManager : public rt::Component {
 public:
  /// The live manager (the first one created; later ones remove themselves).
  static inline rt::InstanceSlot<SoundManager> Instance;

  rt::Template soundGunHit;                         ///< sound object templates: each plays its clip when created
  rt::Template soundJump;                           ///< the jump sound object
  rt::Template soundCoin;                           ///< the coin sound object
  rt::Template soundWin;                            ///< the matched-pair sound object
  std::shared_ptr<const rt::AudioClip> clickRight;  ///< button click, pick-up, accepted item
  std::shared_ptr<const rt::AudioClip> clickWrong;  ///< refused item

  /// Keeps the first manager in charge: a later one removes itself.
  void Awake() override;

  /// Plays the click on the own source (restarts it).
  void PlayClickRight();
  /// Plays the wrong-item sound on the own source.
  void PlayClickWrong();
  /// Spawns a copy of the win sound (removed after 1 s).
  void PlaySoundWin();
  void PlaySoundJump();    ///< spawns a copy of the jump sound
  void PlaySoundGunHit();  ///< spawns a copy of the gun-hit sound
  void PlaySoundCoin();    ///< spawns a copy of the coin sound
  /// Mutes the own source (and copies spawned while muted).
  void Mute();
  /// Unmutes the own source.
  void Normal();
  /// True while the own source is muted (sound copies made now start muted).
  [[nodiscard]] bool muted() const;

 private:
  void Spawn(const rt::Template& t);
  rt::Ref<rt::AudioSource> audioSource;
};

}  // namespace quorbit
