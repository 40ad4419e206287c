#include "ads/ad_manager.h"

#include <string>
#include <utility>

#include "ads/result_notice.h"
#include "frontend/build_settings.h"
#include "frontend/main_menu.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit {

void AdManager::Awake() {
  if (Instance && Instance.get() != this) {
    duplicate_ = true;
    engine().Destroy(gameObject());
    return;
  }
  Instance = this;
  engine().prefs().SetString("RequestRewardAds", "");
  engine().DontDestroyOnLoad(gameObject());
}

void AdManager::Start() {
  if (duplicate_) return;
  rt::Ads& ads = engine().ads();
  ads.Initialize(std::string(build::kAdAppId));
  m_RewardedVideo = &ads.rewardedVideo();
  Subscribe();
  RequestRewardAdNormal();
}

void AdManager::EventGate::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex);
  if (engine) engine->PostToMainThread(std::move(fn));
}

void AdManager::Subscribe() {
  // The SDK calls these on its own thread: each only posts the real handler to the frame loop,
  // reaching this controller through a weak handle.
  gate_ = std::make_shared<EventGate>();
  gate_->engine = &engine();
  const std::shared_ptr<EventGate> gate = gate_;
  const rt::Ref<AdManager> self(this);
  rt::RewardedVideoAd& video = *m_RewardedVideo;
  handlers_.push_back(video.AddLoadedHandler([gate, self] {
    gate->Post([self] {
      if (AdManager* m = self.get()) m->OnRewardedVideoLoaded();
    });
  }));
  handlers_.push_back(video.AddOpeningHandler([gate, self] {
    gate->Post([self] {
      if (AdManager* m = self.get()) m->OnRewardedVideoOpening();
    });
  }));
  handlers_.push_back(video.AddRewardedHandler([gate, self](const rt::AdReward& reward) {
    gate->Post([self, reward] {
      if (AdManager* m = self.get()) m->OnRewardedVideoRewarded(reward);
    });
  }));
  handlers_.push_back(video.AddFailedToLoadHandler([gate, self](const rt::AdError& error) {
    gate->Post([self, error] {
      if (AdManager* m = self.get()) m->OnRewardedVideoFailedToLoad(error);
    });
  }));
  handlers_.push_back(video.AddClosedHandler([gate, self] {
    gate->Post([self] {
      if (AdManager* m = self.get()) m->OnRewardedVideoClosed();
    });
  }));
}

void AdManager::OnDestroy() {
  if (gate_) {
    std::lock_guard lock(gate_->mutex);
    gate_->engine = nullptr;
  }
  if (!m_RewardedVideo) return;
  for (const rt::AdHandlerId id : handlers_) m_RewardedVideo->RemoveHandler(id);
  handlers_.clear();
  m_RewardedVideo = nullptr;
}

void AdManager::RequestRewardAdNormal() {
  if (duplicate_) return;
  if (!engine().prefs().GetString("RequestRewardAds").empty()) return;
  if (!m_RewardedVideo) return;
  const rt::AdRequest request = rt::AdRequest::Builder().AddKeyword(std::string(build::kAdKeyword)).Build();
  m_RewardedVideo->LoadAd(request, std::string(build::kRewardedAdUnitId));
}

void AdManager::ShowRewardAdNormal() {
  if (duplicate_) return;
  rt::Prefs& prefs = engine().prefs();
  if (prefs.GetString("RequestRewardAds") != "OK") return;
  if (m_RewardedVideo) m_RewardedVideo->Show();
  prefs.SetString("RequestRewardAds", "");
}

void AdManager::StartPause() {
  if (duplicate_ || pauseRunning_) return;
  StartRoutine(PauseGameForRewarded());
}

void AdManager::OnApplicationPause(bool paused) {
  if (duplicate_) return;
  isPaused = paused;
}

void AdManager::OnApplicationQuit() {
  if (duplicate_) return;
  engine().prefs().SetString("RequestRewardAds", "");
}

void AdManager::OnRewardedVideoLoaded() {
  engine().prefs().SetString("RequestRewardAds", "OK");
  isPaused = false;
}

void AdManager::OnRewardedVideoOpening() {
  isPaused = true;
  // The game stands still under the video; the pause ends with the video's next event.
  StartPause();
}

void AdManager::OnRewardedVideoFailedToLoad(const rt::AdError& error) {
  isPaused = false;
  engine().prefs().SetString("RequestRewardAds", "");
  engine().Log("Rewarded video failed to load: " + error.message);
}

void AdManager::OnRewardedVideoRewarded(const rt::AdReward& /*reward*/) {
  isPaused = false;
  engine().prefs().SetString("SuccessLoadAds", "OK");
  StartRoutine(HandleVideoAdRewarded());
}

void AdManager::OnRewardedVideoClosed() {
  isPaused = false;
  rt::Prefs& prefs = engine().prefs();
  if (prefs.GetString("SuccessLoadAds") == "OK") prefs.SetString("SuccessLoadAds", "");
}

rt::Routine AdManager::HandleVideoAdRewarded() {
  co_await rt::WaitSeconds{1.0f};
  rt::Prefs& prefs = engine().prefs();
  if (prefs.GetInt("VideoAdRewarded") == 0) {
    prefs.SetInt("Hint", rt::SaturatingAdd(prefs.GetInt("Hint"), 2));
    RefreshMenu("2 HINTS");
  }
  if (prefs.GetInt("VideoAdRewarded") == 1) {
    prefs.SetInt("ExtraTime", rt::SaturatingAdd(prefs.GetInt("ExtraTime"), 2));
    RefreshMenu("2 EXTRA TIME");
  }
  if (prefs.GetInt("VideoAdRewarded") == 2) {
    ContinueLostLevel();
    // The next loss in the same attempt may be continued again: load its video now.
    RequestRewardAdNormal();
  }
  co_await rt::NextFrame{};
}

void AdManager::RefreshMenu(const std::string& notice) {
  // The grant is already stored; a menu that is gone (the player left it) is simply skipped.
  const rt::Prefs& prefs = engine().prefs();
  if (MainMenu* menu = MainMenu::Instance.get()) {
    if (rt::Text* t = menu->hintText.get()) t->text = std::to_string(prefs.GetInt("Hint"));
    if (rt::Text* t = menu->extraTimeText.get()) t->text = std::to_string(prefs.GetInt("ExtraTime"));
  }
  if (ResultNotice* n = ResultNotice::Instance.get()) {
    n->SetName(notice);
    n->gameObject().SetActive(true);
  }
  RequestRewardAdNormal();
}

rt::Routine AdManager::PauseGameForRewarded() {
  pauseRunning_ = true;
  engine().Log("Inside PauseGame()");
  engine().SetTimeScale(0.0f);
  while (isPaused) co_await rt::NextFrame{};
  engine().SetTimeScale(1.0f);
  engine().Log("Done with my pause");
  pauseRunning_ = false;
}

}  // namespace quorbit
