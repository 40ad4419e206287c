/*
 * Runs the rewarded-video cycle of request, show and grant, with the preference kRequestRewardAds
 * as the ready flag between the steps. Start subscribes to the SDK and requests a video; the
 * loaded event sets the flag, and ShowRewardAdNormal shows the video and clears it. The reward
 * event starts a routine that stores the grant and, for a known reward kind, requests the next
 * video. SDK events cross from the SDK's thread through EventGate, so the handlers change
 * preferences and pause state on the frame loop.
 */
#include "ads/ad_manager.h"

#include <string>
#include <utility>

#include "ads/ad_settings.h"
#include "ads/result_notice.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "platform/saturating.h"

namespace quorbit {

void AdManager::Awake() {
  if (Instance && Instance.get() != this) {
    // The other entry points test this flag, so a duplicate neither subscribes nor touches the
    // shared preferences before it goes.
    duplicate_ = true;
    engine().Destroy(gameObject());
    return;
  }
  Instance = this;
  // A flag left true by an earlier run would stop RequestRewardAdNormal from loading, although
  // this run holds no video yet.
  engine().prefs().Set(pref::kRequestRewardAds, false);
  engine().DontDestroyOnLoad(gameObject());
}

void AdManager::Start() {
  if (duplicate_) return;
  rt::Ads& ads = engine().ads();
  ads.Initialize(std::string(build::kAdAppId));
  m_RewardedVideo = &ads.rewardedVideo();
  // Handlers go in before the first request, because a load that is refused raises its failure
  // event at once.
  Subscribe();
  RequestRewardAdNormal();
}

void AdManager::EventGate::Post(std::function<void()> fn) {
  // The lock is held across the post, so OnDestroy cannot clear the engine between the test and
  // its use.
  std::lock_guard lock(mutex);
  if (engine) engine->PostToMainThread(std::move(fn));
}

void AdManager::Subscribe() {
  // The SDK calls these on its own thread: each only posts the real handler to the frame loop,
  // reaching this controller through a weak handle.
  gate_ = std::make_shared<EventGate>();
  gate_->engine = &engine();
  // Handlers hold the gate by shared pointer, so one still running on the SDK's thread after the
  // controller is gone locks a live mutex.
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
    // The reward is copied into the posted task, which runs later than the SDK's call that lent
    // the reference.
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
    // Closing the gate comes before removing the handlers: an event already under way then finds
    // no engine and posts nothing.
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
  if (!engine().prefs().IsClear(pref::kRequestRewardAds)) return;
  if (!m_RewardedVideo) return;
  const rt::AdRequest request = rt::AdRequest::Builder().AddKeyword(std::string(build::kAdKeyword)).Build();
  m_RewardedVideo->LoadAd(request, std::string(build::kRewardedAdUnitId));
}

void AdManager::ShowRewardAdNormal() {
  if (duplicate_) return;
  rt::Prefs& prefs = engine().prefs();
  if (!prefs.IsSet(pref::kRequestRewardAds)) return;
  if (m_RewardedVideo) m_RewardedVideo->Show();
  // Clearing the flag marks the video as used and lets the request made after the grant pass its
  // IsClear test.
  prefs.Set(pref::kRequestRewardAds, false);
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
  engine().prefs().Set(pref::kRequestRewardAds, false);
}

void AdManager::OnRewardedVideoLoaded() {
  engine().prefs().Set(pref::kRequestRewardAds, true);
  isPaused = false;
}

void AdManager::OnRewardedVideoOpening() {
  // Set before the pause routine starts, since that routine holds the time scale only while
  // isPaused is true.
  isPaused = true;
  // The game stands still under the video; the pause ends with the video's next event.
  StartPause();
}

void AdManager::OnRewardedVideoFailedToLoad(const rt::AdError& error) {
  isPaused = false;
  engine().prefs().Set(pref::kRequestRewardAds, false);
  engine().Log("Rewarded video failed to load: " + error.message);
}

void AdManager::OnRewardedVideoRewarded(const rt::AdReward& /*reward*/) {
  isPaused = false;
  engine().prefs().Set(pref::kSuccessLoadAds, true);
  StartRoutine(HandleVideoAdRewarded());
}

void AdManager::OnRewardedVideoClosed() {
  isPaused = false;
  rt::Prefs& prefs = engine().prefs();
  // The grant routine does not read this flag, so a close that follows the reward at once does not
  // cancel the grant.
  if (prefs.IsSet(pref::kSuccessLoadAds)) prefs.Set(pref::kSuccessLoadAds, false);
}

rt::Routine AdManager::HandleVideoAdRewarded() {
  co_await rt::WaitSeconds{1.0f};
  // The reward kind is read after the wait, so the value stored at that moment decides the grant.
  rt::Prefs& prefs = engine().prefs();
  // A stored value outside the three kinds grants nothing.
  switch (prefs.Get(pref::kVideoAdRewarded)) {
    case RewardKind::Hints:
      // Three stored hints become five; near the type's maximum the sum stops there instead of
      // wrapping.
      prefs.Set(pref::kHint, rt::SaturatingAdd(prefs.Get(pref::kHint), 2));
      AnnounceBoosts("2 HINTS");
      break;
    case RewardKind::ExtraTime:
      prefs.Set(pref::kExtraTime, rt::SaturatingAdd(prefs.Get(pref::kExtraTime), 2));
      AnnounceBoosts("2 EXTRA TIME");
      break;
    case RewardKind::Continue:
      ContinueLostLevel();
      // The next loss in the same attempt may be continued again: load its video now.
      RequestRewardAdNormal();
      break;
  }
  co_await rt::NextFrame{};
}

void AdManager::AnnounceBoosts(const std::string& notice) {
  // The grant is already stored; a menu that is gone (the player left it) no longer listens.
  onBoostsGranted.Emit();
  if (ResultNotice* n = ResultNotice::Instance.get()) {
    n->SetName(notice);
    n->gameObject().SetActive(true);
  }
  // Runs whether or not a notice exists, so the next video is requested even after the menu has
  // gone.
  RequestRewardAdNormal();
}

rt::Routine AdManager::PauseGameForRewarded() {
  // Makes StartPause ignore further calls, so two routines never compete over the time scale.
  pauseRunning_ = true;
  engine().Log("Inside PauseGame()");
  engine().SetTimeScale(0.0f);
  while (isPaused) co_await rt::NextFrame{};
  engine().SetTimeScale(1.0f);
  engine().Log("Done with my pause");
  pauseRunning_ = false;
}

}  // namespace quorbit
