#pragma once
// The ad controller: one for the whole run; keeps one rewarded video loaded, shows it when
// asked and grants its reward one second after the SDK says it was earned.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {

class AdManager : public rt::Component {
 public:
  /// The live controller (the first one created; later ones remove themselves).
  static inline rt::InstanceSlot<AdManager> Instance;

  /// The SDK's rewarded-video object; unset until the controller's first frame. (Kept per
  /// controller rather than process-wide, so two engines in one test stay apart.)
  rt::RewardedVideoAd* m_RewardedVideo = nullptr;
  bool isPaused = false;  ///< a video is on screen or the application is paused

  /// Raised when a video's hints or extra-time boosts are stored, before the reward notice
  /// shows: a screen listing the owned counts (the main menu) refreshes them.
  rt::Signal<> onBoostsGranted;

  /// Starts loading a rewarded video unless one is ready.
  void RequestRewardAdNormal();
  /// Shows the ready video, if there is one.
  void ShowRewardAdNormal();
  /// Starts the pause routine: the time scale stays 0 while a video is on screen (the video's
  /// opening event starts it).
  void StartPause();

  /// Removes a second controller; the first registers, clears the ready flag, survives loads.
  void Awake() override;
  /// Initialises the SDK, subscribes to its events and asks for a video.
  void Start() override;
  /// Pausing the application counts as paused for the pause routine.
  void OnApplicationPause(bool paused) override;
  /// A video ready now is not ready at the next launch.
  void OnApplicationQuit() override;
  /// Unsubscribes from the SDK.
  void OnDestroy() override;

 private:
  // SDK event handlers; they run on the frame loop (the SDK's own thread only posts them).
  void OnRewardedVideoLoaded();
  void OnRewardedVideoOpening();
  void OnRewardedVideoRewarded(const rt::AdReward& reward);
  void OnRewardedVideoFailedToLoad(const rt::AdError& error);
  void OnRewardedVideoClosed();

  rt::Routine HandleVideoAdRewarded();
  rt::Routine PauseGameForRewarded();
  void AnnounceBoosts(const std::string& notice);
  void ContinueLostLevel();
  void Subscribe();

  // What the SDK's thread reaches: the engine to post to, cleared (under the lock) when the
  // controller goes, so no late event can post into an engine being torn down.
  struct EventGate {
    std::mutex mutex;
    rt::Engine* engine = nullptr;
    void Post(std::function<void()> fn);
  };

  bool duplicate_ = false;     // a second controller, removing itself
  bool pauseRunning_ = false;  // the pause routine holds the time scale
  std::vector<rt::AdHandlerId> handlers_;
  std::shared_ptr<EventGate> gate_;
};

}  // namespace quorbit
