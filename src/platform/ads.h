#pragma once
// The rewarded-video advertising SDK as the game sees it: initialise with the application
// identifier, one rewarded-video object per SDK, requests built with keywords, load and show,
// and five events. An SDK may raise its events on a thread of its own: handlers must hand them
// to the frame loop (Engine::PostToMainThread) before touching the game.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace rt {

/// What a watched video grants (the SDK's reward record).
struct AdReward {
  std::string type;     ///< the reward's kind as the ad unit is set up, e.g. "Reward"
  double amount = 0.0;  ///< how much of it
};

/// Why a load failed (the SDK's error record).
struct AdError {
  /// Error codes.
  enum Code : int {
    kInternalError = 0,   ///< the SDK is not initialised or broke
    kInvalidRequest = 1,  ///< a malformed application or ad unit identifier
    kNetworkError = 2,    ///< the ad server could not be reached
    kNoFill = 3,          ///< no ad was available for this request
  };
  int code = kInternalError;  ///< one of Code
  std::string message;        ///< a readable explanation
};

/// One ad request: the targeting keywords.
class AdRequest {
 public:
  /// Builds a request: `AdRequest::Builder().AddKeyword("Game").Build()`.
  class Builder {
   public:
    /// Adds a targeting keyword.
    Builder& AddKeyword(std::string keyword) {
      keywords_.push_back(std::move(keyword));
      return *this;
    }
    /// The request with the keywords added so far.
    [[nodiscard]] AdRequest Build() const { return AdRequest(keywords_); }

   private:
    std::vector<std::string> keywords_;
  };

  /// The keywords in the order they were added.
  [[nodiscard]] const std::vector<std::string>& keywords() const { return keywords_; }

 private:
  explicit AdRequest(std::vector<std::string> keywords) : keywords_(std::move(keywords)) {}
  std::vector<std::string> keywords_;
};

/// What a shown video looks like right now (the window draws its overlay from this).
struct AdShowState {
  bool showing = false;       ///< a video is on screen
  float length = 0.0f;        ///< the video's full length (s)
  float secondsShown = 0.0f;  ///< how long it has played (s)
  float secondsLeft = 0.0f;   ///< how long it still plays (s)
  bool canClose = false;      ///< the close control is available now (closing forfeits the reward)
};

/// Identifies one subscribed handler.
using AdHandlerId = uint64_t;

/// The SDK's rewarded-video object. Handlers run in subscription order, on whatever thread the
/// SDK raises its events on. Events of one video come as: opening, rewarded, closed when watched
/// to the end; opening, closed when closed early. A load ends with exactly one of loaded or
/// failed to load.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;

  /// Starts loading a video for `request` from the ad unit `adUnitId`.
  virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
  /// True while a loaded video waits to be shown.
  [[nodiscard]] virtual bool IsLoaded() const = 0;
  /// Shows the loaded video; with none loaded nothing is raised.
  virtual void Show() = 0;
  /// The shown video's progress.
  [[nodiscard]] virtual AdShowState showState() const = 0;
  /// Closes the shown video if its close control is available now; true when it closed.
  [[nodiscard]] virtual bool Close() = 0;

  /// Subscribes to "a video finished loading".
  AdHandlerId AddLoadedHandler(std::function<void()> handler) { return Add(Kind::Loaded, Wrap(std::move(handler))); }
  /// Subscribes to "a video went on screen".
  AdHandlerId AddOpeningHandler(std::function<void()> handler) { return Add(Kind::Opening, Wrap(std::move(handler))); }
  /// Subscribes to "the viewer earned the reward".
  AdHandlerId AddRewardedHandler(std::function<void(const AdReward&)> handler) {
    return Add(Kind::Rewarded, [h = std::move(handler)](const Event& e) { h(e.reward); });
  }
  /// Subscribes to "a load failed".
  AdHandlerId AddFailedToLoadHandler(std::function<void(const AdError&)> handler) {
    return Add(Kind::FailedToLoad, [h = std::move(handler)](const Event& e) { h(e.error); });
  }
  /// Subscribes to "the video left the screen".
  AdHandlerId AddClosedHandler(std::function<void()> handler) { return Add(Kind::Closed, Wrap(std::move(handler))); }
  /// Removes a handler; an unknown id does nothing. A handler already running finishes.
  void RemoveHandler(AdHandlerId id) {
    std::lock_guard lock(handlersMutex_);
    std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
  }

 protected:
  /// The five events.
  enum class Kind { Loaded, Opening, Rewarded, FailedToLoad, Closed };
  /// One raised event with its record.
  struct Event {
    Kind kind = Kind::Loaded;
    AdReward reward;  ///< for Rewarded
    AdError error;    ///< for FailedToLoad
    /// A failed-to-load event with its error record.
    static Event Failed(AdError e) {
      Event ev;
      ev.kind = Kind::FailedToLoad;
      ev.error = std::move(e);
      return ev;
    }
    /// An event that carries no record.
    static Event Plain(Kind k) {
      Event ev;
      ev.kind = k;
      return ev;
    }
    /// A rewarded event with its reward record.
    static Event Reward(AdReward r) {
      Event ev;
      ev.kind = Kind::Rewarded;
      ev.reward = std::move(r);
      return ev;
    }
  };
  /// Calls every handler of the event's kind in subscription order, on the calling thread.
  void Raise(const Event& event) {
    std::vector<std::function<void(const Event&)>> toCall;
    {
      std::lock_guard lock(handlersMutex_);
      for (const Handler& h : handlers_)
        if (h.kind == event.kind) toCall.push_back(h.fn);
    }
    for (const auto& fn : toCall) fn(event);
  }

 private:
  struct Handler {
    AdHandlerId id;
    Kind kind;
    std::function<void(const Event&)> fn;
  };
  static std::function<void(const Event&)> Wrap(std::function<void()> h) {
    return [h = std::move(h)](const Event&) { h(); };
  }
  AdHandlerId Add(Kind kind, std::function<void(const Event&)> fn) {
    std::lock_guard lock(handlersMutex_);
    handlers_.push_back(Handler{++lastId_, kind, std::move(fn)});
    return lastId_;
  }

  std::mutex handlersMutex_;
  std::vector<Handler> handlers_;
  AdHandlerId lastId_ = 0;
};

/// The advertising SDK. The base class is an SDK that never fills a request: each load fails
/// with kNoFill at the next frame, raised on the frame loop.
class Ads {
 public:
  virtual ~Ads() = default;
  /// Initialises the SDK with the application identifier.
  virtual void Initialize(const std::string& /*applicationId*/) {}
  /// The SDK's one rewarded-video object.
  [[nodiscard]] virtual RewardedVideoAd& rewardedVideo() { return noFill_; }
  /// Called by the engine once per frame with unscaled time: advances loads and shown videos.
  virtual void Tick(Engine& /*engine*/, float /*unscaledDt*/) { noFill_.FailPendingLoads(); }

 private:
  class NoFillVideo : public RewardedVideoAd {
   public:
    void LoadAd(const AdRequest&, const std::string&) override { ++pendingLoads_; }
    [[nodiscard]] bool IsLoaded() const override { return false; }
    void Show() override {}
    [[nodiscard]] AdShowState showState() const override { return {}; }
    [[nodiscard]] bool Close() override { return false; }
    void FailPendingLoads() {
      // A handler may ask again; that load fails at the next frame, not in this loop.
      for (int n = std::exchange(pendingLoads_, 0); n > 0; --n)
        Raise(Event::Failed(AdError{AdError::kNoFill, "no ads are served in this build"}));
    }

   private:
    int pendingLoads_ = 0;
  };
  NoFillVideo noFill_;
};

}  // namespace rt
