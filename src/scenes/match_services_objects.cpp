// The match's services in a scene: its sounds go to the sound manager, its video requests to
// the ad controller (both of which outlive the scene).
#include "ads/ad_manager.h"
#include "frontend/sound_manager.h"
#include "match/match_services.h"
#include "scenes/common_objects.h"

namespace quorbit::scenes {

namespace {

class SceneMatchServices final : public MatchServices {
 public:
  void ClickRight() override {
    if (SoundManager* s = SoundManager::Instance.get()) s->PlayClickRight();
  }
  void ClickWrong() override {
    if (SoundManager* s = SoundManager::Instance.get()) s->PlayClickWrong();
  }
  void Win() override {
    if (SoundManager* s = SoundManager::Instance.get()) s->PlaySoundWin();
  }
  void RequestRewardVideo() override {
    if (AdManager* ads = AdManager::Instance.get()) ads->RequestRewardAdNormal();
  }
  void ShowRewardVideo() override {
    if (AdManager* ads = AdManager::Instance.get()) ads->ShowRewardAdNormal();
  }
};

}  // namespace

void AddMatchServices(rt::Engine& engine) { engine.CreateObject("MatchServices").AddComponent<SceneMatchServices>(); }

}  // namespace quorbit::scenes
