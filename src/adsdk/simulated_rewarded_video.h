#pragma once
// The simulated SDK's rewarded-video object: loads that fill or not after a delay, a shown video
// that plays in ticked time, and events delivered on the SDK's own worker thread.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "adsdk/event_worker.h"
#include "adsdk/simulated_ad_settings.h"
#include "platform/ads.h"
#include "platform/log_sink.h"

namespace rt::adsdk {

/// One LoadAd call as the simulated network saw it.
struct LoadRecord {
  std::vector<std::string> keywords;  ///< the request's keywords
  std::string adUnitId;               ///< the ad unit asked
};

/// The rewarded-video object. State changes happen on the calling thread (so showState() is
/// current as soon as Advance returns); the events go out on the worker thread in the order
/// they happened. A load while another is in flight joins it: one outcome, at the first one's
/// time. A malformed ad unit, or a load with no valid initialisation, fails at once (no delay).
class SimulatedRewardedVideo : public RewardedVideoAd {
 public:
  /// A video object that behaves as `settings` say; caller-thread log lines go to `log`.
  SimulatedRewardedVideo(SimulatedAdSettings settings, LogSink log);
  /// Stops the worker first: a running handler finishes, undelivered events are dropped.
  ~SimulatedRewardedVideo() override;

  /// Starts a load (or joins the one in flight); fails at once for a malformed ad unit.
  void LoadAd(const AdRequest& request, const std::string& adUnitId) override;
  /// True while a loaded video waits to be shown.
  [[nodiscard]] bool IsLoaded() const override;
  /// Shows the loaded video (raises opening); logs and raises nothing with none loaded.
  void Show() override;
  /// The shown video's progress.
  [[nodiscard]] AdShowState showState() const override;
  /// Closes the shown video without reward once its close control is available.
  [[nodiscard]] bool Close() override;

  /// Records the SDK's initialisation: empty `error` = valid application identifier.
  void SetInitialized(std::string error);
  /// Moves simulated time on: completes due loads and plays the shown video.
  void Advance(double seconds);
  /// Waits until every event raised so far has been delivered; false after `timeout`.
  [[nodiscard]] bool WaitForDelivery(std::chrono::milliseconds timeout);
  /// The thread the events are raised on.
  [[nodiscard]] std::thread::id eventThreadId() const { return worker_.threadId(); }
  /// Replaces the behaviour for later loads and shows (the generator keeps its sequence).
  void SetSettings(const SimulatedAdSettings& settings);
  /// The current behaviour.
  [[nodiscard]] SimulatedAdSettings settings() const;
  /// Every LoadAd call so far.
  [[nodiscard]] std::vector<LoadRecord> loadRequests() const;
  /// Replaces the log sink.
  void SetLog(LogSink log);

 private:
  struct PendingLoad {
    double remaining = 0.0;
    bool fills = false;
  };
  struct ShownVideo {
    double shown = 0.0;
    double length = 0.0;
    double endsAt = 0.0;  // the length, or the viewer's early close
    double closableAfter = 0.0;
    AdReward reward;
  };

  void Post(Event event);
  void FinishShow();
  void Log(const std::string& line) const;

  mutable std::mutex mutex_;
  SimulatedAdSettings settings_;
  LogSink log_;
  std::mt19937_64 rng_;
  bool initialized_ = false;
  std::string initError_;
  std::optional<PendingLoad> load_;
  bool loaded_ = false;
  std::optional<ShownVideo> show_;
  std::vector<LoadRecord> requests_;
  std::atomic<int> rewardsQueued_{0};  // rewards posted and not yet raised
  EventWorker worker_;                 // last: stopped before the state above goes away
};

}  // namespace rt::adsdk
