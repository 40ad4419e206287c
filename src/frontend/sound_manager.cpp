/*
 * Plays clicks through one shared source, where a new sound replaces the last, and other effects
 * as separate copies that can overlap. The first manager to wake registers itself and survives
 * scene changes. The mute flag lives on the shared source, and Spawn reads it for each copy.
 */
#include "frontend/sound_manager.h"

namespace quorbit {

namespace {
// Lifetime of a spawned copy; a longer sound would be cut off.
constexpr float kCopySeconds = 1.0f;
}  // namespace

void SoundManager::Awake() {
  // A later scene's manager gives way to the one already in charge.
  if (SoundManager* existing = Instance.get(); existing && existing != this) {
    // Returns before Instance is touched, so the earlier manager stays registered.
    engine().Destroy(gameObject());
    return;
  }
  Instance = this;
  audioSource = GetComponent<rt::AudioSource>();
  engine().DontDestroyOnLoad(gameObject());
}

void SoundManager::PlayClickRight() {
  rt::AudioSource* source = audioSource.get();
  if (!source) return;
  source->clip = clickRight;
  source->Play();
}

void SoundManager::PlayClickWrong() {
  rt::AudioSource* source = audioSource.get();
  if (!source) return;
  source->clip = clickWrong;
  source->Play();
}

void SoundManager::PlaySoundWin() { Spawn(soundWin); }
void SoundManager::PlaySoundJump() { Spawn(soundJump); }
void SoundManager::PlaySoundGunHit() { Spawn(soundGunHit); }
void SoundManager::PlaySoundCoin() { Spawn(soundCoin); }

void SoundManager::Spawn(const rt::Template& t) {
  rt::GameObject* copy = engine().Instantiate(t, rt::Vec3(0.0f), rt::Quat(1, 0, 0, 0));
  if (!copy) return;
  // Mute is read once, at creation: a copy already playing is not affected by a later Mute or
  // Normal.
  if (const rt::AudioSource* own = audioSource.get(); own && own->mute)
    if (rt::AudioSource* source = copy->GetComponent<rt::AudioSource>()) source->mute = true;
  engine().Destroy(*copy, kCopySeconds);
}

void SoundManager::Mute() {
  if (rt::AudioSource* source = audioSource.get()) source->mute = true;
}

bool SoundManager::muted() const {
  const rt::AudioSource* source = audioSource.get();
  return source && source->mute;
}

void SoundManager::Normal() {
  if (rt::AudioSource* source = audioSource.get()) source->mute = false;
}

}  // namespace quorbit
