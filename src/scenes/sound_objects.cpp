// The sound manager object: its own audio source, the synthesized clips and the four sound
// templates that play once when copied.
#include <functional>
#include <memory>
#include <string>

#include "frontend/sound_clips.h"
#include "frontend/sound_manager.h"
#include "platform/audio.h"
#include "scenes/common_objects.h"

namespace quorbit::scenes {

namespace {

// The clip registered under `name`, made once per engine.
std::shared_ptr<const rt::AudioClip> ClipOnce(rt::Engine& engine, const std::string& name,
                                              const std::function<std::shared_ptr<const rt::AudioClip>()>& make) {
  if (auto clip = engine.audio().FindClip(name)) return clip;
  auto clip = make();
  engine.audio().RegisterClip(clip);
  return clip;
}

// A sound object that plays its clip as a flat (2D) sound as soon as it is created; copies
// made while the manager is muted start muted.
rt::Template SoundTemplate(rt::Engine& engine, const std::string& name, std::shared_ptr<const rt::AudioClip> clip) {
  engine.RegisterTemplate(name, [name, clip](rt::Engine& e) -> rt::GameObject& {
    rt::GameObject& object = e.CreateObject(name);
    auto& source = object.AddComponent<rt::AudioSource>();
    source.clip = clip;
    source.playOnAwake = true;
    const SoundManager* manager = SoundManager::Instance.get();
    source.mute = manager && manager->muted();
    return object;
  });
  return rt::Template{name};
}

}  // namespace

void AddSoundManager(rt::Engine& engine) {
  rt::GameObject& object = engine.CreateObject("SoundManager");
  object.AddComponent<rt::AudioSource>();
  auto& manager = object.AddComponent<SoundManager>();
  manager.clickRight = ClipOnce(engine, "ClickRight", clips::MakeClickRight);
  manager.clickWrong = ClipOnce(engine, "ClickWrong", clips::MakeClickWrong);
  manager.soundWin = SoundTemplate(engine, "SoundWin", ClipOnce(engine, "Win", clips::MakeWin));
  manager.soundJump = SoundTemplate(engine, "SoundJump", ClipOnce(engine, "Jump", clips::MakeJump));
  manager.soundGunHit = SoundTemplate(engine, "SoundGunHit", ClipOnce(engine, "GunHit", clips::MakeGunHit));
  manager.soundCoin = SoundTemplate(engine, "SoundCoin", ClipOnce(engine, "Coin", clips::MakeCoin));
}

}  // namespace quorbit::scenes
