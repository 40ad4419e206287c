/*
 * Runs a rewarded video on simulated time: LoadAd and Show set up a pending load and a shown
 * video, and Advance moves both forward and queues the events that fall due. Post hands events to
 * the worker, whose tasks raise them later without holding mutex_. That mutex guards the settings,
 * the log sink and the load and show state, and Log takes it too, so Log must be called with it
 * released.
 */
#include "adsdk/simulated_rewarded_video.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

#include "adsdk/ad_ids.h"

namespace rt::adsdk {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kEpsilon = 1e-9;

// A negative, NaN or infinite time counts as 0. Advance relies on this: its loop ends because the
// time left is finite while kNever is not.
double NonNegative(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

}  // namespace

SimulatedRewardedVideo::SimulatedRewardedVideo(SimulatedAdSettings settings, LogSink log)
    : settings_(std::move(settings)), log_(std::move(log)), rng_(settings_.seed) {}

// Stopping the worker here ends its tasks while the members they use still exist.
SimulatedRewardedVideo::~SimulatedRewardedVideo() {
  // A reward among the dropped events is one the player never gets: say so. The others (a
  // video loaded, closed) mean nothing once the game ends, so a normal exit stays quiet.
  worker_.Stop([this](size_t) {
    if (const int lost = rewardsQueued_.load(); lost > 0)
      Log("ads: shutting down; dropped " + std::to_string(lost) +
          (lost == 1 ? " earned reward that was never delivered" : " earned rewards that were never delivered"));
  });
}

void SimulatedRewardedVideo::Log(const std::string& line) const {
  LogSink sink;
  {
    std::lock_guard lock(mutex_);
    sink = log_;
  }
  if (sink) sink(line);
  else std::cerr << line << '\n';
}

void SimulatedRewardedVideo::Post(Event event) {
  const bool reward = event.kind == Kind::Rewarded;
  // Counted before the task is queued, since the worker may run it, and lower the count, at once.
  if (reward) ++rewardsQueued_;
  worker_.Post([this, reward, event = std::move(event)] {
    if (reward) --rewardsQueued_;  // being delivered now: no longer at risk
    Raise(event);
  });
}

void SimulatedRewardedVideo::SetInitialized(std::string error) {
  std::lock_guard lock(mutex_);
  initialized_ = true;
  initError_ = std::move(error);
}

void SimulatedRewardedVideo::LoadAd(const AdRequest& request, const std::string& adUnitId) {
  std::string logLine;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(LoadRecord{request.keywords(), adUnitId});
    AdError error;
    if (!initialized_) {
      error = {AdError::kInternalError, "ads: load before the SDK was initialised"};
    } else if (!initError_.empty()) {
      error = {AdError::kInvalidRequest, initError_};
    } else if (!IsValidAdUnitId(adUnitId)) {
      error = {AdError::kInvalidRequest,
               "ads: ad unit id '" + adUnitId + "' is malformed (expected " + std::string(kAdUnitIdFormat) + ")"};
    } else {
      if (load_) return;  // joins the load in flight
      const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
      // The outcome is fixed here, so later settings do not change it. Draws lie in [0, 1): a rate
      // of 1 fills every load and 0 none.
      load_ = PendingLoad{NonNegative(settings_.loadDelaySeconds), draw < settings_.fillRate};
      return;
    }
    Post(Event::Failed(error));
    logLine = error.message;
  }
  Log(logLine);
}

bool SimulatedRewardedVideo::IsLoaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

void SimulatedRewardedVideo::Show() {
  std::string logLine;
  {
    std::lock_guard lock(mutex_);
    if (show_) {
      logLine = "ads: Show() while a video is on screen; ignored";
    } else if (!loaded_) {
      logLine = "ads: Show() with no video loaded; nothing shown";
    } else {
      loaded_ = false;
      ShownVideo v;
      v.length = NonNegative(settings_.videoLengthSeconds);
      // Closing early at 3 s of 15 ends the show at 3; a setting of 20 is cut to 15, which
      // FinishShow treats as watched to the end.
      v.endsAt = settings_.watchToEnd ? v.length : std::min(v.length, NonNegative(settings_.closeEarlyAfterSeconds));
      v.closableAfter = NonNegative(settings_.closableAfterSeconds);
      v.reward = AdReward{settings_.rewardType, settings_.rewardAmount};
      show_ = std::move(v);
      Post(Event::Plain(Kind::Opening));
      return;
    }
  }
  Log(logLine);
}

AdShowState SimulatedRewardedVideo::showState() const {
  std::lock_guard lock(mutex_);
  AdShowState s;
  if (!show_) return s;
  s.showing = true;
  s.length = static_cast<float>(show_->length);
  s.secondsShown = static_cast<float>(show_->shown);
  // Counts to the video's full length, even when the viewer will leave sooner.
  s.secondsLeft = static_cast<float>(std::max(0.0, show_->length - show_->shown));
  s.canClose = show_->shown + kEpsilon >= show_->closableAfter;
  return s;
}

bool SimulatedRewardedVideo::Close() {
  std::lock_guard lock(mutex_);
  if (!show_ || show_->shown + kEpsilon < show_->closableAfter) return false;
  show_.reset();  // closed before the end: no reward
  Post(Event::Plain(Kind::Closed));
  return true;
}

// Needs mutex_ held and a video in show_. The worker keeps posting order, so the reward is raised
// before the close.
void SimulatedRewardedVideo::FinishShow() {
  const bool watched = show_->endsAt + kEpsilon >= show_->length;
  if (watched) Post(Event::Reward(show_->reward));
  Post(Event::Plain(Kind::Closed));
  show_.reset();
}

void SimulatedRewardedVideo::Advance(double seconds) {
  std::lock_guard lock(mutex_);
  double left = NonNegative(seconds);
  // Handle whatever falls due inside this step in time order (a load before a video end on a tie).
  while (true) {
    const double untilLoad = load_ ? load_->remaining : kNever;
    const double untilShowEnd = show_ ? std::max(0.0, show_->endsAt - show_->shown) : kNever;
    const double next = std::min(untilLoad, untilShowEnd);
    // Moves only as far as the next due event. With a load 1 s and a video end 15 s away,
    // Advance(20) steps 1, 14 and then 5, and the load's event is queued first.
    const double step = std::min(next, left);
    if (load_) load_->remaining -= step;
    if (show_) show_->shown += step;
    left -= step;
    if (next > step + kEpsilon) break;  // nothing more falls due in this step
    // On a tie only the load is handled in this pass; the next pass takes a step of 0 and ends the
    // video.
    if (load_ && load_->remaining <= kEpsilon) {
      if (load_->fills) {
        loaded_ = true;
        Post(Event::Plain(Kind::Loaded));
      } else {
        Post(Event::Failed(AdError{AdError::kNoFill, "ads: no fill for this request"}));
      }
      load_.reset();
    } else if (show_) {
      FinishShow();
    }
  }
}

bool SimulatedRewardedVideo::WaitForDelivery(std::chrono::milliseconds timeout) { return worker_.WaitIdle(timeout); }

// A load or show under way keeps the values it took at its start, and the generator is not
// reseeded.
void SimulatedRewardedVideo::SetSettings(const SimulatedAdSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

SimulatedAdSettings SimulatedRewardedVideo::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::vector<LoadRecord> SimulatedRewardedVideo::loadRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void SimulatedRewardedVideo::SetLog(LogSink log) {
  std::lock_guard lock(mutex_);
  log_ = std::move(log);
}

}  // namespace rt::adsdk
