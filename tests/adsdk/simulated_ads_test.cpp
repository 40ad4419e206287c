/*
 * Drives the simulated ad SDK through loads, shows and shutdowns and compares the events it raises
 * with exact sequences. Most tests run on a manual clock: a call to LoadAd or Show starts
 * something, Advance makes its outcome due, and WaitForEvents lets the worker thread run the
 * handlers before the test reads what the recorder kept. Reading before that wait would race with
 * the worker. One test lets engine frames drive the clock instead, and the last one covers the
 * base Ads class, which delivers from Tick on the caller's thread.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "adsdk/ad_ids.h"
#include "adsdk/simulated_ads.h"
#include "event_recorder.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/prefs.h"

namespace rt::adsdk {
namespace {

using Names = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string kAppId = MakeApplicationId(0x3f9a0c1d2e4b5a67ull, 123456789);
const std::string kUnitId = MakeAdUnitId(0x3f9a0c1d2e4b5a67ull, 987654321);

AdRequest GameRequest() { return AdRequest::Builder().AddKeyword("Game").Build(); }

// The times are far enough apart for a test to stop between them: a load is answered at 1 s, the
// close control appears at 4 s and the video ends at 10 s. The early close at 3 s matters only to
// tests that turn watchToEnd off.
SimulatedAdSettings ManualSettings() {
  SimulatedAdSettings s;
  s.manualTime = true;
  s.loadDelaySeconds = 1.0;
  s.videoLengthSeconds = 10.0;
  s.closableAfterSeconds = 4.0;
  s.closeEarlyAfterSeconds = 3.0;
  s.rewardType = "Hint";
  s.rewardAmount = 2.0;
  return s;
}

// An initialised SDK in manual time with a recorder on its video and its log kept.
struct Sdk {
  // The log callback takes logMutex because the SDK has a worker thread besides the test's own.
  // Initialize runs in the body, once the recorder is subscribed, so no event can be missed.
  explicit Sdk(SimulatedAdSettings settings = ManualSettings())
      : ads(std::move(settings),
            [this](std::string_view l) {
              std::lock_guard lock(logMutex);
              log.emplace_back(l);
            }),
        events(ads.rewardedVideo()) {
    ads.Initialize(kAppId);
  }
  // Handlers still running would outlive the recorder otherwise.
  ~Sdk() { (void)ads.WaitForEvents(); }
  // Advances by the delay in the current settings, so it also suits tests that change it. The
  // outcome may be a failure, since only delivery is asserted. A failed ASSERT here leaves this
  // helper but not the calling test.
  void LoadAndDeliver() {
    ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
    ads.Advance(ads.settings().loadDelaySeconds);
    ASSERT_TRUE(ads.WaitForEvents());
  }
  // Member order matters: the mutex and the log are built before ads and destroyed after it, so a
  // line logged while ads is built or torn down still has somewhere to go. The recorder comes last
  // because it subscribes to the video that ads owns.
  std::mutex logMutex;
  std::vector<std::string> log;
  SimulatedAds ads;
  test::EventRecorder events;
};

TEST(SimulatedAds, EventsArriveOnTheSdkWorkerThreadInOrder) {
  Sdk sdk;
  RewardedVideoAd& video = sdk.ads.rewardedVideo();
  video.LoadAd(GameRequest(), kUnitId);
  sdk.ads.Advance(0.999);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_TRUE(sdk.events.names().empty()) << "not before the load delay";
  EXPECT_FALSE(video.IsLoaded());
  sdk.ads.Advance(0.001);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), Names{"loaded"});
  EXPECT_TRUE(video.IsLoaded());

  video.Show();
  EXPECT_FALSE(video.IsLoaded()) << "a shown video is used up";
  sdk.ads.Advance(10.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), (Names{"loaded", "opening", "rewarded", "closed"}));
  // The recorder notes the thread of each event. All of them must be the SDK's event thread and
  // none the test's, so a client cannot count on being called on its own thread.
  for (const auto& id : sdk.events.threads()) {
    EXPECT_EQ(id, sdk.ads.eventThreadId());
    EXPECT_NE(id, std::this_thread::get_id());
  }
  ASSERT_EQ(sdk.events.rewards().size(), 1u);
  EXPECT_EQ(sdk.events.rewards()[0].type, "Hint");
  EXPECT_EQ(sdk.events.rewards()[0].amount, 2.0);
  ASSERT_EQ(sdk.ads.loadRequests().size(), 1u);
  EXPECT_EQ(sdk.ads.loadRequests()[0].keywords, Names{"Game"});
  EXPECT_EQ(sdk.ads.loadRequests()[0].adUnitId, kUnitId);
}

// Rates 0 and 1 leave nothing to chance, so three loads in a row must all fail or all succeed,
// whatever the seed. The error loop has nothing to check at rate 1.
TEST(SimulatedAds, FillRateDecidesEachLoad) {
  struct Case {
    double fillRate;
    Names expected;
  };
  for (const Case& c : {Case{0.0, {"failed", "failed", "failed"}}, Case{1.0, {"loaded", "loaded", "loaded"}}}) {
    SimulatedAdSettings s = ManualSettings();
    s.fillRate = c.fillRate;
    Sdk sdk(s);
    for (int i = 0; i < 3; ++i) sdk.LoadAndDeliver();
    EXPECT_EQ(sdk.events.names(), c.expected) << "fill rate " << c.fillRate;
    for (const auto& e : sdk.events.errors()) EXPECT_EQ(e.code, AdError::kNoFill);
  }
}

// Builds a new SDK for each call, so the draws start again from the seed. Equal seeds must repeat
// all 40 outcomes and another seed must differ, which a generator that ignored its seed would
// fail. The two counts rule out a run of one outcome only.
TEST(SimulatedAds, PartialFillIsReproducibleFromTheSeed) {
  auto outcomes = [](uint64_t seed) {
    SimulatedAdSettings s = ManualSettings();
    s.fillRate = 0.5;
    s.seed = seed;
    Sdk sdk(s);
    for (int i = 0; i < 40; ++i) sdk.LoadAndDeliver();
    return sdk.events.names();
  };
  const Names first = outcomes(7);
  EXPECT_EQ(first, outcomes(7));
  EXPECT_NE(first, outcomes(8));
  EXPECT_NE(std::count(first.begin(), first.end(), "loaded"), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), "failed"), 0);
}

// Both kinds of id hold 16 lowercase hex digits and a number padded to ten digits, so 123456789
// becomes 0123456789. The prefix and the separator, ~ for an application and / for an ad unit,
// keep one kind from passing as the other.
TEST(SimulatedAds, IdentifierFormats) {
  EXPECT_EQ(kAppId, "qads-app-3f9a0c1d2e4b5a67~0123456789");
  EXPECT_EQ(kUnitId, "qads-unit-3f9a0c1d2e4b5a67/0987654321");
  EXPECT_TRUE(IsValidApplicationId(kAppId));
  EXPECT_TRUE(IsValidAdUnitId(kUnitId));
  EXPECT_FALSE(IsValidApplicationId(kUnitId));
  EXPECT_FALSE(IsValidAdUnitId(kAppId));
}

// Each id breaks the format in its own way: empty, no number, uppercase hex, the ad unit's
// separator, 15 hex digits, nine decimal digits, a leading space, a different prefix. Sdk has
// already initialised with a good id, so the second Initialize must replace it.
TEST(SimulatedAds, AMalformedApplicationIdFailsEveryLoadClearly) {
  for (const std::string bad :
       {"", "qads-app-3f9a0c1d2e4b5a67", "qads-app-3F9A0C1D2E4B5A67~0123456789", "qads-app-3f9a0c1d2e4b5a67/0123456789",
        "qads-app-3f9a0c1d2e4b5a6~0123456789", "qads-app-3f9a0c1d2e4b5a67~012345678",
        " qads-app-3f9a0c1d2e4b5a67~0123456789", "ca-app-pub-3940256099942544~3347511713"}) {
    Sdk sdk;
    sdk.ads.Initialize(bad);
    sdk.ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
    ASSERT_TRUE(sdk.ads.WaitForEvents()) << "fails at once, without waiting for the load delay";
    ASSERT_EQ(sdk.events.names(), Names{"failed"}) << bad;
    EXPECT_EQ(sdk.events.errors()[0].code, AdError::kInvalidRequest);
    // The quotes make even an empty id visible: for "" the message has to contain ''.
    EXPECT_NE(sdk.events.errors()[0].message.find("'" + bad + "'"), std::string::npos);
    EXPECT_FALSE(sdk.log.empty()) << "Initialize logs the malformed id";
  }
}

// The application id stays valid here, so the failure can come only from the ad unit id: empty,
// the wrong separator, a letter among the digits, a trailing slash or a different prefix.
TEST(SimulatedAds, AMalformedAdUnitIdFailsThatLoadClearly) {
  for (const std::string bad : {"", "qads-unit-3f9a0c1d2e4b5a67~0987654321", "qads-unit-3f9a0c1d2e4b5a67/098765432x",
                                "qads-unit-3f9a0c1d2e4b5a67/0987654321/", "ca-app-pub-3940256099942544/5224354917"}) {
    Sdk sdk;
    sdk.ads.rewardedVideo().LoadAd(GameRequest(), bad);
    ASSERT_TRUE(sdk.ads.WaitForEvents());
    ASSERT_EQ(sdk.events.names(), Names{"failed"}) << bad;
    EXPECT_EQ(sdk.events.errors()[0].code, AdError::kInvalidRequest);
    EXPECT_NE(sdk.events.errors()[0].message.find("'" + bad + "'"), std::string::npos);
  }
}

// Builds SimulatedAds directly because the Sdk helper would initialise it. The ad unit id is
// valid, and the error code differs from the one for a malformed id, so a client can tell the two
// mistakes apart.
TEST(SimulatedAds, ALoadBeforeInitializeFails) {
  SimulatedAds ads(ManualSettings(), [](std::string_view) {});
  test::EventRecorder events(ads.rewardedVideo());
  ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
  ASSERT_TRUE(ads.WaitForEvents());
  ASSERT_EQ(events.names(), Names{"failed"});
  EXPECT_EQ(events.errors()[0].code, AdError::kInternalError);
}

// endsAt is the earlier of the early close and the video's length. In the third row the close is
// set for 12 s but the 10 s video ends first, so the reward is still paid. Each case stops 0.01 s
// short of the end, where only "opening" may have arrived, and then steps onto it.
TEST(SimulatedAds, WatchedAndClosedEarlySequences) {
  struct Case {
    const char* name;
    bool watchToEnd;
    double closeEarlyAfter;
    double endsAt;
    Names expected;
  };
  const Case cases[] = {
      {"watched", true, 3.0, 10.0, {"opening", "rewarded", "closed"}},
      {"closed early", false, 3.0, 3.0, {"opening", "closed"}},
      {"'early' close after the end is a full watch", false, 12.0, 10.0, {"opening", "rewarded", "closed"}},
  };
  for (const Case& c : cases) {
    SimulatedAdSettings s = ManualSettings();
    s.watchToEnd = c.watchToEnd;
    s.closeEarlyAfterSeconds = c.closeEarlyAfter;
    Sdk sdk(s);
    sdk.LoadAndDeliver();
    // Drops the "loaded" event, so the expected lists start at the show.
    sdk.events.Clear();
    sdk.ads.rewardedVideo().Show();
    sdk.ads.Advance(c.endsAt - 0.01);
    ASSERT_TRUE(sdk.ads.WaitForEvents());
    EXPECT_EQ(sdk.events.names(), Names{"opening"}) << c.name;
    EXPECT_TRUE(sdk.ads.rewardedVideo().showState().showing) << c.name;
    sdk.ads.Advance(0.01);
    ASSERT_TRUE(sdk.ads.WaitForEvents());
    EXPECT_EQ(sdk.events.names(), c.expected) << c.name;
    EXPECT_FALSE(sdk.ads.rewardedVideo().showState().showing) << c.name;
  }
}

TEST(SimulatedAds, TheCloseControlAppearsAfterItsDelayAndForfeitsTheReward) {
  Sdk sdk;
  RewardedVideoAd& video = sdk.ads.rewardedVideo();
  EXPECT_FALSE(video.Close()) << "nothing on screen";
  sdk.LoadAndDeliver();
  sdk.events.Clear();
  video.Show();
  sdk.ads.Advance(3.9);
  EXPECT_FALSE(video.showState().canClose);
  EXPECT_FALSE(video.Close());
  sdk.ads.Advance(0.1);
  EXPECT_TRUE(video.showState().canClose);
  EXPECT_TRUE(video.Close());
  EXPECT_FALSE(video.showState().showing);
  // Runs well past the video's 10 s end, so a reward or a second close still scheduled after Close
  // would show up here.
  sdk.ads.Advance(20.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), (Names{"opening", "closed"}));
}

// With manualTime off the engine's frames move the SDK's clock. A clock that followed the scaled
// time would stand still at time scale 0 and the video would never end.
TEST(SimulatedAds, TheEngineTicksTheShownVideoInUnscaledTime) {
  SimulatedAdSettings s = ManualSettings();
  s.manualTime = false;
  s.loadDelaySeconds = 0.5;
  auto owned = std::make_unique<SimulatedAds>(s, [](std::string_view) {});
  // Taken before the pointer is moved into the services. Moving a unique_ptr leaves the object
  // where it is, so the reference stays good while the engine lives.
  SimulatedAds& ads = *owned;
  test::EventRecorder events(ads.rewardedVideo());  // outlives the engine that owns the SDK
  Engine::Services services;
  services.ads = std::move(owned);
  Engine engine(std::move(services));
  engine.SetLogToStderr(false);
  engine.SetTimeScale(0.0f);  // the game holds the time scale at 0 while a video plays
  ads.Initialize(kAppId);

  RewardedVideoAd& video = engine.ads().rewardedVideo();
  video.LoadAd(GameRequest(), kUnitId);
  // Two frames of 0.25 s make up the 0.5 s load delay.
  for (int frame = 0; frame < 2; ++frame) engine.Step(0.25f);
  ASSERT_TRUE(ads.WaitForEvents());
  ASSERT_TRUE(video.IsLoaded());

  video.Show();
  float lastLeft = video.showState().secondsLeft;
  EXPECT_FLOAT_EQ(lastLeft, 10.0f);
  // Sixteen frames reach exactly 4 s, so canClose turns true on the last one. A step of 0.25 has
  // an exact binary form, so the sums gather no rounding error.
  for (int frame = 0; frame < 16; ++frame) {
    engine.Step(0.25f);
    const AdShowState state = video.showState();
    ASSERT_TRUE(state.showing);
    EXPECT_FLOAT_EQ(state.secondsLeft, lastLeft - 0.25f);
    EXPECT_FLOAT_EQ(state.secondsShown + state.secondsLeft, state.length);
    EXPECT_EQ(state.canClose, state.secondsShown >= 4.0f) << state.secondsShown;
    lastLeft = state.secondsLeft;
  }
  // Six more seconds bring the 10 s video to its end.
  for (int frame = 0; frame < 24; ++frame) engine.Step(0.25f);
  ASSERT_TRUE(ads.WaitForEvents());
  EXPECT_FALSE(video.showState().showing);
  EXPECT_EQ(events.names(), (Names{"loaded", "opening", "rewarded", "closed"}));

  // In manual mode the frames no longer move the SDK's clock.
  SimulatedAdSettings manual = ads.settings();
  manual.manualTime = true;
  ads.SetSettings(manual);
  video.LoadAd(GameRequest(), kUnitId);
  // These frames add up to 2 s, four times the load delay, yet only the Advance after them may
  // complete the load. IsLoaded is then read without a wait, so it must already be true when
  // Advance returns, whether or not the handlers have run.
  for (int frame = 0; frame < 8; ++frame) engine.Step(0.25f);
  EXPECT_FALSE(video.IsLoaded());
  ads.Advance(0.5);
  EXPECT_TRUE(video.IsLoaded());
}

TEST(SimulatedAds, ShowWithNothingLoadedRaisesNothingAndSaysSo) {
  Sdk sdk;
  sdk.ads.rewardedVideo().Show();
  sdk.ads.Advance(30.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_TRUE(sdk.events.names().empty());
  // Exactly one line also means that initialising with a well-formed id logs nothing.
  ASSERT_EQ(sdk.log.size(), 1u);
  EXPECT_NE(sdk.log[0].find("no video loaded"), std::string::npos);
  EXPECT_FALSE(sdk.ads.rewardedVideo().showState().showing);
}

TEST(SimulatedAds, ASecondLoadWhileLoadingJoinsTheFirst) {
  Sdk sdk;
  RewardedVideoAd& video = sdk.ads.rewardedVideo();
  video.LoadAd(GameRequest(), kUnitId);
  sdk.ads.Advance(0.6);
  video.LoadAd(GameRequest(), kUnitId);
  sdk.ads.Advance(0.4);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), Names{"loaded"}) << "answered at the first load's time";
  sdk.ads.Advance(5.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), Names{"loaded"}) << "one outcome for both";
  EXPECT_EQ(sdk.ads.loadRequests().size(), 2u);
}

// After the show, the next load is due at 1 s and the video's end at 10 s. A single step of 60 s
// must still raise "loaded" before "rewarded", as many small steps would.
TEST(SimulatedAds, OneLongStepHandlesEverythingDueInTimeOrder) {
  Sdk sdk;
  RewardedVideoAd& video = sdk.ads.rewardedVideo();
  sdk.LoadAndDeliver();
  video.Show();
  video.LoadAd(GameRequest(), kUnitId);  // the next video loads while this one plays
  sdk.ads.Advance(60.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), (Names{"loaded", "opening", "loaded", "rewarded", "closed"}));
}

// The first load calls 1, 2, 3. With the first handler removed the second calls 2, 3, and removing
// the unknown id 9999 changes nothing. The final read needs no lock because LoadAndDeliver has
// waited for the handlers.
TEST(SimulatedAds, SeveralSubscribersRunInSubscriptionOrderAndCanBeRemoved) {
  Sdk sdk;
  RewardedVideoAd& video = sdk.ads.rewardedVideo();
  std::mutex m;
  std::vector<int> calls;
  const AdHandlerId first = video.AddLoadedHandler([&] {
    std::lock_guard l(m);
    calls.push_back(1);
  });
  video.AddLoadedHandler([&] {
    std::lock_guard l(m);
    calls.push_back(2);
  });
  video.AddLoadedHandler([&] {
    std::lock_guard l(m);
    calls.push_back(3);
  });
  sdk.LoadAndDeliver();
  video.RemoveHandler(first);
  video.RemoveHandler(9999);
  sdk.LoadAndDeliver();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 2, 3}));
}

// The handler asks again after the first and second failures and stops at the third. An SDK that
// held its lock while calling handlers could deadlock here. Each wait comes before the next
// Advance because the retry, and so its delay, starts inside the handler.
TEST(SimulatedAds, AHandlerMayCallBackIntoTheSdk) {
  SimulatedAdSettings s = ManualSettings();
  s.fillRate = 0.0;
  Sdk sdk(s);
  RewardedVideoAd& video = sdk.ads.rewardedVideo();
  std::atomic<int> retries{0};
  video.AddFailedToLoadHandler([&](const AdError&) {
    if (retries++ < 2) video.LoadAd(GameRequest(), kUnitId);  // a retrying client, from the worker
  });
  sdk.LoadAndDeliver();
  sdk.ads.Advance(1.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  sdk.ads.Advance(1.0);
  ASSERT_TRUE(sdk.ads.WaitForEvents());
  EXPECT_EQ(sdk.events.names(), (Names{"failed", "failed", "failed"}));
}

TEST(SimulatedAds, ShutsDownCleanlyWithAPendingLoadAndWhileAHandlerRuns) {
  std::atomic<int> delivered{0};
  {
    SimulatedAds ads(ManualSettings(), [](std::string_view) {});
    ads.Initialize(kAppId);
    ads.rewardedVideo().AddLoadedHandler([&] { ++delivered; });
    ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
    ads.Advance(0.5);
  }  // the load never completes; the thread is joined
  EXPECT_EQ(delivered, 0);

  // The promises and flags are declared outside the block, so they outlive the SDK and the handler
  // that use them.
  std::promise<void> handlerStarted;
  std::promise<void> shutdownBegan;
  std::atomic<bool> handlerFinished{false};
  std::atomic<bool> shutdownSeen{false};
  {
    SimulatedAds ads(ManualSettings(), [&](std::string_view line) {
      // The exchange lets only the first matching line set the promise, as a second set_value
      // would throw.
      if (line.find("shutting down") != std::string_view::npos && !shutdownSeen.exchange(true))
        shutdownBegan.set_value();
    });
    ads.Initialize(kAppId);
    // The handler is still running when the SDK starts going away: it waits for the shutdown.
    ads.rewardedVideo().AddLoadedHandler([&, began = shutdownBegan.get_future().share()] {
      handlerStarted.set_value();
      EXPECT_EQ(began.wait_for(5s), std::future_status::ready) << "the shutdown never said it began";
      handlerFinished = true;
    });
    ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
    ads.Advance(1.0);
    // Shows the video only once the handler is known to be running, so the later events have to
    // queue. The time limits turn a hang into a failure.
    ASSERT_EQ(handlerStarted.get_future().wait_for(5s), std::future_status::ready);
    ads.rewardedVideo().Show();  // its events queue behind the running handler
    ads.Advance(10.0);           // watched to the end: the reward queues too
  }
  EXPECT_TRUE(shutdownSeen) << "the dropped reward was not reported";
  EXPECT_TRUE(handlerFinished) << "the running handler finished before the SDK went away";
}

// The shutdown line is kept for a lost reward. A "loaded" event dropped at the end costs the
// player nothing and must not be reported. The lines are read only after the SDK is gone, so the
// vector needs no lock.
TEST(SimulatedAds, ShutsDownQuietlyWhenNoRewardIsDropped) {
  std::vector<std::string> lines;
  {
    SimulatedAds ads(ManualSettings(), [&](std::string_view line) { lines.emplace_back(line); });
    ads.Initialize(kAppId);
    ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
    ads.Advance(1.0);  // its loaded event may still be queued when the SDK goes
  }
  for (const std::string& line : lines) EXPECT_EQ(line.find("shutting down"), std::string::npos) << line;
}

// The base class has no worker: the failure waits for the next Tick and arrives on the thread that
// calls it. The engine is there only to be passed to Tick.
TEST(BaseAds, NeverFillsAndSaysSoOnTheFrameLoop) {
  Ads ads;
  test::EventRecorder events(ads.rewardedVideo());
  ads.Initialize(kAppId);
  ads.rewardedVideo().LoadAd(GameRequest(), kUnitId);
  EXPECT_TRUE(events.names().empty()) << "not inside LoadAd";
  Engine engine;
  engine.SetLogToStderr(false);
  ads.Tick(engine, 0.016f);
  ASSERT_EQ(events.names(), Names{"failed"});
  EXPECT_EQ(events.errors()[0].code, AdError::kNoFill);
  EXPECT_EQ(events.threads()[0], std::this_thread::get_id());
  EXPECT_FALSE(ads.rewardedVideo().IsLoaded());
  ads.rewardedVideo().Show();
  EXPECT_FALSE(ads.rewardedVideo().showState().showing);
}

}  // namespace
}  // namespace rt::adsdk
