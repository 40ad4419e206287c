/*
 * Each handler appends under one mutex, and the getters return copies, so a test can look at the
 * lists while another thread is still raising events. The name and thread lists grow together, one
 * entry in each per event, while rewards and errors grow only with their own events. The handlers
 * hold a pointer to the recorder and are not unsubscribed when it goes, so it must outlive the
 * last event raised.
 */
#pragma once
// Subscribes to all five events of a rewarded-video object and keeps what arrived, where.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads.h"

namespace rt::adsdk::test {

class EventRecorder {
 public:
  /// Subscribes to every event of `video`.
  explicit EventRecorder(RewardedVideoAd& video) {
    video.AddLoadedHandler([this] { Add("loaded"); });
    video.AddOpeningHandler([this] { Add("opening"); });
    video.AddRewardedHandler([this](const AdReward& r) {
      Add("rewarded");
      // Add has released the mutex by now; calling it with the lock held would lock a
      // non-recursive mutex twice on one thread.
      std::lock_guard lock(mutex_);
      rewards_.push_back(r);
    });
    video.AddFailedToLoadHandler([this](const AdError& e) {
      Add("failed");
      std::lock_guard lock(mutex_);
      errors_.push_back(e);
    });
    video.AddClosedHandler([this] { Add("closed"); });
  }

  [[nodiscard]] std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }
  [[nodiscard]] std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  [[nodiscard]] std::vector<AdReward> rewards() const {
    std::lock_guard lock(mutex_);
    return rewards_;
  }
  [[nodiscard]] std::vector<AdError> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
    threads_.clear();
    rewards_.clear();
    errors_.clear();
  }

 private:
  void Add(const char* name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
    threads_.push_back(std::this_thread::get_id());
  }

  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<std::thread::id> threads_;
  std::vector<AdReward> rewards_;
  std::vector<AdError> errors_;
};

}  // namespace rt::adsdk::test
