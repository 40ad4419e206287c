#pragma once
// The simulated rewarded-video SDK: the game's ad controller talks to it through rt::Ads exactly
// as it would to a real network's SDK; the app and tests set how it behaves.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "adsdk/simulated_ad_settings.h"
#include "adsdk/simulated_rewarded_video.h"
#include "platform/ads.h"
#include "platform/log_sink.h"

namespace rt::adsdk {

/// One SDK per engine. Time moves with Tick (the engine, every frame, unscaled) or, in manual
/// mode, only with Advance (tests). Events are raised on the SDK's worker thread.
class SimulatedAds : public Ads {
 public:
  /// An SDK that behaves as `settings` say; log lines (from the calling thread) go to `log`,
  /// or to stderr when it is empty.
  explicit SimulatedAds(SimulatedAdSettings settings = {}, LogSink log = {});

  /// Checks the application identifier; a malformed one is logged and every later load fails
  /// with kInvalidRequest naming it.
  void Initialize(const std::string& applicationId) override;
  /// The one rewarded-video object.
  [[nodiscard]] RewardedVideoAd& rewardedVideo() override { return video_; }
  /// Advances simulated time by the frame's unscaled duration (ignored in manual mode).
  void Tick(Engine& engine, float unscaledDt) override;

  /// Advances simulated time by `seconds` (tests; works in either mode).
  void Advance(double seconds) { video_.Advance(seconds); }
  /// Waits until every event raised so far has reached its handlers; false after `timeout`.
  [[nodiscard]] bool WaitForEvents(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return video_.WaitForDelivery(timeout);
  }
  /// The simulated rewarded-video object with its test hooks.
  [[nodiscard]] SimulatedRewardedVideo& video() { return video_; }
  /// The thread the events are raised on.
  [[nodiscard]] std::thread::id eventThreadId() const { return video_.eventThreadId(); }
  /// Replaces the behaviour for later loads and shows.
  void SetSettings(const SimulatedAdSettings& settings) { video_.SetSettings(settings); }
  /// The current behaviour.
  [[nodiscard]] SimulatedAdSettings settings() const { return video_.settings(); }
  /// Every LoadAd call so far (keywords and ad unit).
  [[nodiscard]] std::vector<LoadRecord> loadRequests() const { return video_.loadRequests(); }
  /// Replaces the log sink (the app points it at the engine's log once the engine exists).
  void SetLog(LogSink log);
  /// The identifier given to the last Initialize, empty before.
  [[nodiscard]] const std::string& applicationId() const { return applicationId_; }

 private:
  LogSink log_;
  std::string applicationId_;
  SimulatedRewardedVideo video_;
};

}  // namespace rt::adsdk
