// Rewarded videos in the menu: loading, the watch buttons and their lights, granting hints and
// extra time one second after the reward, and every way a video can go wrong.
#include <climits>
#include <string>
#include <thread>

#include "ads/ad_manager.h"
#include "ads/check_button_ad.h"
#include "ads/result_notice.h"
#include "frontend/build_settings.h"
#include "frontend/main_menu.h"
#include "frontend_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

class AdsTest : public FrontendTest {
 protected:
  /// Opens the menu and lets the first video load (and the indicators see it).
  void MenuWithVideoReady() {
    Load("MainMenu");
    AdvanceAds(1.0);
    Step();
    ASSERT_TRUE(prefs().IsSet(pref::kRequestRewardAds));
    StepSeconds(0.25);
  }
  /// Runs the shown video to its end and hands its events to the frame loop.
  void WatchToEnd() {
    ASSERT_TRUE(ads().WaitForEvents());
    Step();  // opening
    AdvanceAds(ads().settings().videoLengthSeconds);
    Step();  // rewarded, closed
  }
  rt::Button& WatchButton(const char* name) { return *Object(name).GetComponent<rt::Button>(); }
  rt::Color Light(const char* name) { return Object(std::string(name) + "Light").GetComponent<rt::Image>()->color; }
  std::string Text(const char* name) { return Object(name).GetComponent<rt::Text>()->text; }
  bool SdkLogged(const std::string& part) {
    for (const std::string& l : *adLog_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(AdsTest, TheFirstFrameInitialisesTheSdkAndRequestsAVideoWithTheBuildIdentifiers) {
  Load("MainMenu");
  EXPECT_EQ(ads().applicationId(), build::kAdAppId);
  const auto requests = ads().loadRequests();
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) {
    EXPECT_EQ(r.keywords, std::vector<std::string>{"Game"});
    EXPECT_EQ(r.adUnitId, build::kRewardedAdUnitId);
  }
  EXPECT_FALSE(SdkLogged("malformed"));
}

TEST_F(AdsTest, SdkEventsFromTheWorkerThreadAreHandledOnTheFrameLoopOnly) {
  Load("MainMenu");
  EXPECT_NE(ads().eventThreadId(), std::this_thread::get_id());
  AdvanceAds(1.0);  // the loaded event has reached the controller's handler on the SDK thread
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  Step();
  EXPECT_TRUE(prefs().IsSet(pref::kRequestRewardAds));
}

TEST_F(AdsTest, WatchingForHintsGrantsTwoOneSecondAfterTheRewardAndRefreshesTheMenu) {
  MenuWithVideoReady();
  EXPECT_TRUE(WatchButton("HintWatch").interactable);
  const size_t loadsBefore = ads().loadRequests().size();
  Click("HintWatch");
  EXPECT_EQ(prefs().Get(pref::kVideoAdRewarded), RewardKind::Hints);
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  EXPECT_TRUE(ads().video().showState().showing);
  WatchToEnd();
  EXPECT_TRUE(prefs().IsClear(pref::kSuccessLoadAds));  // the close event followed the reward
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  StepSeconds(0.9);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
  EXPECT_FALSE(Object("PanelResultNotice").activeSelf());
  StepSeconds(0.2);
  EXPECT_EQ(prefs().Get(pref::kHint), 12);
  EXPECT_EQ(prefs().Get(pref::kExtraTime), 10);
  EXPECT_EQ(Text("HintText"), "12");
  EXPECT_EQ(Text("ExtraTimeText"), "10");
  EXPECT_TRUE(Object("PanelResultNotice").activeSelf());
  EXPECT_EQ(Text("NoticeText"), "\"2 HINTS\"");
  EXPECT_EQ(ads().loadRequests().size(), loadsBefore + 1);  // a new video starts loading
  // The notice closes through its own button.
  Click("PanelResultNoticeClose");
  EXPECT_FALSE(Object("PanelResultNotice").activeSelf());
}

TEST_F(AdsTest, WatchingForExtraTimeGrantsTwoBoosts) {
  MenuWithVideoReady();
  Click("ExtraTimeWatch");
  WatchToEnd();
  StepSeconds(1.1);
  EXPECT_EQ(prefs().Get(pref::kExtraTime), 12);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
  EXPECT_EQ(Text("ExtraTimeText"), "12");
  EXPECT_EQ(Text("HintText"), "10");
  EXPECT_EQ(Text("NoticeText"), "\"2 EXTRA TIME\"");
}

// Owned counts near the int32 limit stay there: a signed overflow is undefined behaviour.
TEST_F(AdsTest, RewardsOnCountsAtTheLimitSaturate) {
  for (const char* watch : {"HintWatch", "ExtraTimeWatch"}) {
    MakeEngine(DefaultAdSettings());
    prefs().Set(pref::kFirstElo, true);
    prefs().Set(pref::kHint, INT_MAX - 1);
    prefs().Set(pref::kExtraTime, INT_MAX);
    MenuWithVideoReady();
    Click(watch);
    WatchToEnd();
    StepSeconds(1.1);
    EXPECT_EQ(prefs().GetInt(std::string(watch) == "HintWatch" ? "Hint" : "ExtraTime"), INT_MAX) << watch;
  }
}

TEST_F(AdsTest, TwoQuickTapsShowOneVideo) {
  MenuWithVideoReady();
  Click("HintWatch");
  Click("HintWatch");  // the button is still interactable until the indicator's next refresh
  EXPECT_FALSE(SdkLogged("Show() while a video is on screen"));
  WatchToEnd();
  StepSeconds(1.5);
  EXPECT_EQ(prefs().Get(pref::kHint), 12);
}

TEST_F(AdsTest, AVideoClosedEarlyGrantsNothingAndLeavesTheGameRunning) {
  auto settings = DefaultAdSettings();
  settings.watchToEnd = false;
  settings.closeEarlyAfterSeconds = 3.0;
  MakeEngine(settings);
  MenuWithVideoReady();
  Click("HintWatch");
  ASSERT_TRUE(ads().WaitForEvents());
  Step();  // opening: the game stands still under the video
  EXPECT_EQ(engine().time().timeScale, 0.0f);
  AdvanceAds(3.0);
  Step();  // closed
  StepFrames(2);
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  StepSeconds(2.0);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
  EXPECT_TRUE(prefs().IsClear(pref::kSuccessLoadAds));
  EXPECT_FALSE(Object("PanelResultNotice").activeSelf());
  // No new load until the next scene start: the buttons go disabled.
  EXPECT_FALSE(WatchButton("HintWatch").interactable);
  Load("MainMenu");
  AdvanceAds(1.0);
  Step();
  EXPECT_TRUE(prefs().IsSet(pref::kRequestRewardAds));
}

TEST_F(AdsTest, ALoadFailureLeavesTheWatchButtonsDisabledAndRed) {
  auto settings = DefaultAdSettings();
  settings.fillRate = 0.0;
  MakeEngine(settings);
  Load("MainMenu");
  AdvanceAds(1.0);
  Step();
  StepSeconds(1.0);
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  for (const char* button : {"HintWatch", "ExtraTimeWatch"}) {
    SCOPED_TRACE(button);
    EXPECT_FALSE(WatchButton(button).interactable);
    EXPECT_EQ(Light(button), Find<CheckButtonAd>()->redColor);
  }
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  // Tapping anyway (a stale button) stores the kind and does nothing else.
  MainMenu::Instance->WatchAdToGetExtraTime();
  EXPECT_EQ(prefs().Get(pref::kVideoAdRewarded), RewardKind::ExtraTime);
  EXPECT_FALSE(ads().video().showState().showing);
  // No retry until a scene start asks again.
  const size_t loads = ads().loadRequests().size();
  StepSeconds(3.0);
  EXPECT_EQ(ads().loadRequests().size(), loads);
}

TEST_F(AdsTest, AReadyVideoTurnsTheButtonsOnAndTheLightsGreen) {
  Load("MainMenu");
  EXPECT_FALSE(WatchButton("HintWatch").interactable);
  AdvanceAds(1.0);
  Step();
  StepSeconds(0.25);
  for (const char* button : {"HintWatch", "ExtraTimeWatch"}) {
    EXPECT_TRUE(WatchButton(button).interactable);
    EXPECT_EQ(Light(button), Find<CheckButtonAd>()->greenColor);
  }
}

TEST_F(AdsTest, QuittingClearsTheReadyVideoAndTheNextLaunchLoadsAnewOnItsFirstFrame) {
  const std::string path = ::testing::TempDir() + "/quorbit_ads_quit_prefs";
  std::remove(path.c_str());
  MakeEngine(DefaultAdSettings(), path);
  MenuWithVideoReady();
  engine().Quit();
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));

  // Even a run that ended without its quit step starts with an empty slot.
  MakeEngine(DefaultAdSettings(), path);
  Load("MainMenu");
  AdvanceAds(1.0);
  Step();
  ASSERT_TRUE(prefs().IsSet(pref::kRequestRewardAds));
  ASSERT_TRUE(prefs().Flush());
  MakeEngine(DefaultAdSettings(), path);
  engine().LoadSceneNow("MainMenu");
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  Step();
  EXPECT_FALSE(ads().loadRequests().empty());
  std::remove(path.c_str());
}

TEST_F(AdsTest, AGrantReachesTheMenuShownNowNotTheOneTheVideoWasWatchedFrom) {
  MenuWithVideoReady();
  Click("ExtraTimeWatch");
  WatchToEnd();
  // The menu is loaded afresh before the second has passed (its start shows the old count).
  engine().LoadSceneNow("MainMenu");
  Step();
  EXPECT_EQ(Text("ExtraTimeText"), "10");
  StepSeconds(1.2);
  EXPECT_EQ(prefs().Get(pref::kExtraTime), 12);
  EXPECT_EQ(Text("ExtraTimeText"), "12");
  EXPECT_EQ(AdManager::Instance->onBoostsGranted.listenerCount(), 1u) << "the first menu stopped listening";
}

TEST_F(AdsTest, AGrantWhoseMenuIsGoneIsStoredAndTouchesNothingMissing) {
  MenuWithVideoReady();
  Click("HintWatch");
  WatchToEnd();
  // The player leaves the menu before the second has passed.
  engine().LoadSceneNow("GameplayOffline");
  Step();
  EXPECT_EQ(MainMenu::Instance.get(), nullptr);
  EXPECT_EQ(ResultNotice::Instance.get(), nullptr);
  const size_t loads = ads().loadRequests().size();
  StepSeconds(1.2);
  EXPECT_EQ(prefs().Get(pref::kHint), 12);
  EXPECT_EQ(ads().loadRequests().size(), loads + 1);  // the grant still asks for the next video
}

TEST_F(AdsTest, ASecondControllerRemovesItselfAndTheFirstStaysInCharge) {
  Load(scenes::kSplashScene);
  AdManager* first = AdManager::Instance.get();
  ASSERT_NE(first, nullptr);
  Load("MainMenu");
  Step();
  EXPECT_EQ(Count<AdManager>(), 1);
  EXPECT_EQ(AdManager::Instance.get(), first);
  EXPECT_EQ(engine().FindAll<AdManager>().size(), 1u);
}

TEST_F(AdsTest, ThePauseRoutineHoldsTimeOnlyWhileAVideoIsOnScreen) {
  MenuWithVideoReady();
  AdManager& ads_ = *AdManager::Instance.get();
  ads_.StartPause();  // nothing on screen: the pause ends in the same frame
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  engine().SetPaused(true);
  EXPECT_TRUE(ads_.isPaused);
  engine().SetPaused(false);
  EXPECT_FALSE(ads_.isPaused);
}

// The indicator on its own: refresh every 0.2 s, light in the last 0.02 s of each period, and at
// long frame times the light still follows the button.
class IndicatorTest : public FrontendTest {
 protected:
  void SetUp() override {
    engine().RegisterScene("Indicator", 9, [](rt::Engine& e) {
      for (bool withLight : {true, false}) {
        rt::GameObject& o = e.CreateObject(withLight ? "WithLight" : "NoLight");
        o.AddComponent<rt::UIRect>();
        o.AddComponent<rt::Button>().interactable = false;
        auto& indicator = o.AddComponent<CheckButtonAd>();
        if (withLight) {
          rt::GameObject& l = e.CreateObject("Light", &o);
          l.AddComponent<rt::UIRect>();
          auto& image = l.AddComponent<rt::Image>();
          image.color = rt::Color{1, 1, 1, 1};
          indicator.statusRewardAd = &image;
        }
      }
    });
    prefs().Set(pref::kRequestRewardAds, true);
  }
  bool Interactable(const char* name) { return Object(name).GetComponent<rt::Button>()->interactable; }
  rt::Color LightColor() { return Object("Light").GetComponent<rt::Image>()->color; }
};

TEST_F(IndicatorTest, RefreshesEveryFifthOfASecondAndLightsInTheLastFiftieth) {
  constexpr float dt = 1.0f / 64.0f;
  engine().LoadSceneNow("Indicator");
  const rt::Color green = Find<CheckButtonAd>()->greenColor;
  StepFrames(11, dt);  // 0.171875 s
  EXPECT_EQ(LightColor(), (rt::Color{1, 1, 1, 1}));
  EXPECT_FALSE(Interactable("WithLight"));
  Step(dt);  // 0.1875 s: the light's window
  EXPECT_EQ(LightColor(), green);
  EXPECT_FALSE(Interactable("WithLight"));
  Step(dt);  // 0.203125 s: the button refresh
  EXPECT_TRUE(Interactable("WithLight"));
  EXPECT_TRUE(Interactable("NoLight"));

  prefs().Set(pref::kRequestRewardAds, false);
  StepFrames(12, dt);
  EXPECT_EQ(LightColor(), Find<CheckButtonAd>()->redColor);
  EXPECT_TRUE(Interactable("WithLight"));
  Step(dt);
  EXPECT_FALSE(Interactable("WithLight"));
  EXPECT_FALSE(Interactable("NoLight"));
}

TEST_F(IndicatorTest, AtLongFrameTimesTheLightFollowsTheButtonAtEachRefresh) {
  constexpr float dt = 0.125f;  // every frame skips the light's 0.02 s window
  engine().LoadSceneNow("Indicator");
  StepFrames(2, dt);
  EXPECT_TRUE(Interactable("WithLight"));
  EXPECT_EQ(LightColor(), Find<CheckButtonAd>()->greenColor);
  prefs().Set(pref::kRequestRewardAds, false);
  StepFrames(2, dt);
  EXPECT_FALSE(Interactable("WithLight"));
  EXPECT_EQ(LightColor(), Find<CheckButtonAd>()->redColor);
}

}  // namespace
}  // namespace quorbit::testing
