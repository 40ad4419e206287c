// Rewarded videos in a level: the continue offer after a loss, and every way the video can end.
#include "ads/ad_manager.h"
#include "ads/check_button_ad.h"
#include "frontend/main_menu.h"
#include "frontend_fixture.h"
#include "match/game_manager.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

class ContinueTest : public FrontendTest {
 protected:
  /// A level 0 (40 s) with a video ready, lost by running out of time.
  void LoseALevelWithAVideoReady() {
    Load("MainMenu");
    engine().LoadSceneNow("GameplayOffline");
    Step();
    AdvanceAds(1.0);
    Step();
    ASSERT_TRUE(prefs().IsSet(pref::kRequestRewardAds));
    RunOutOfTime();
  }
  void RunOutOfTime() {
    GameManager& g = Game();
    ASSERT_EQ(g.statusGame, StatusGame::Playing);
    g.time = g.maxTime - 0.05f;
    StepFrames(6);
    ASSERT_EQ(g.statusGame, StatusGame::End);
    ASSERT_FALSE(g.isWin);
    ASSERT_TRUE(g.continuePanel->activeSelf());
  }
  /// Loses a level, asks to continue and watches the video to its reward; the grant is then
  /// one second away.
  void ContinueUntilRewarded() {
    LoseALevelWithAVideoReady();
    Game().Continue();
    ASSERT_TRUE(ads().WaitForEvents());
    Step();
    AdvanceAds(15.0);
    Step();
  }
  GameManager& Game() { return *GameManager::Instance.get(); }
};

TEST_F(ContinueTest, AContinueGrantResumesAtHalfTimeAndItsNextEndIsHandledAgain) {
  LoseALevelWithAVideoReady();
  GameManager& g = Game();
  const int endsCounted = prefs().Get(pref::kCountRateGame);
  g.Continue();
  EXPECT_EQ(prefs().Get(pref::kVideoAdRewarded), RewardKind::Continue);
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  ASSERT_TRUE(ads().WaitForEvents());
  Step();
  EXPECT_EQ(engine().time().timeScale, 0.0f);  // the level stands still under the video
  AdvanceAds(15.0);
  Step();
  StepSeconds(1.1);
  EXPECT_EQ(g.statusGame, StatusGame::Playing);
  EXPECT_NEAR(g.time, g.maxTime * 0.5f, 0.2f);  // the timer runs again from half
  EXPECT_GT(g.time, g.maxTime * 0.5f);
  EXPECT_FALSE(g.continuePanel->activeSelf());
  EXPECT_FALSE(g.resultPanel->activeSelf());
  EXPECT_TRUE(g.onceTimeEndGame);
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);  // a continue grants nothing else

  // Lost again before the next video has loaded: handled again, and a continue does nothing.
  RunOutOfTime();
  EXPECT_EQ(prefs().Get(pref::kCountRateGame), endsCounted + 1);
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  g.Continue();
  StepFrames(3);
  EXPECT_EQ(g.statusGame, StatusGame::End);
  EXPECT_TRUE(g.continuePanel->activeSelf());
}

// After a continue a new video is asked for, so the next loss in the same attempt can be
// continued too; until it has loaded the offer's button is not ready (greyed out, red light).
TEST_F(ContinueTest, ASecondLossAfterAContinueCanBeContinuedAgain) {
  ASSERT_NO_FATAL_FAILURE(ContinueUntilRewarded());
  const size_t loadsBefore = ads().video().loadRequests().size();
  StepSeconds(1.1);
  GameManager& g = Game();
  ASSERT_EQ(g.statusGame, StatusGame::Playing);
  EXPECT_TRUE(prefs().IsClear(pref::kRequestRewardAds));
  EXPECT_GT(ads().video().loadRequests().size(), loadsBefore) << "no new video was asked for after the continue";

  RunOutOfTime();
  StepSeconds(0.5);
  rt::GameObject& button = Object("ContinueButton");
  const auto* light = Object("ContinueButtonLight").GetComponent<rt::Image>();
  const auto* indicator = button.GetComponent<CheckButtonAd>();
  ASSERT_NE(indicator, nullptr);
  EXPECT_FALSE(button.GetComponent<rt::Button>()->interactable) << "a dead button shows as ready";
  EXPECT_EQ(light->color, indicator->redColor);

  AdvanceAds(1.0);
  StepSeconds(0.5);
  EXPECT_TRUE(prefs().IsSet(pref::kRequestRewardAds));
  EXPECT_TRUE(button.GetComponent<rt::Button>()->interactable);
  EXPECT_EQ(light->color, indicator->greenColor);
  Click("ContinueButton");
  ASSERT_TRUE(ads().WaitForEvents());
  Step();
  AdvanceAds(15.0);
  Step();
  StepSeconds(1.1);
  EXPECT_EQ(g.statusGame, StatusGame::Playing);
  EXPECT_FALSE(g.continuePanel->activeSelf());
}

TEST_F(ContinueTest, ContinueWithNoVideoReadyDoesNothingAndNoThanksStillWorks) {
  auto settings = DefaultAdSettings();
  settings.fillRate = 0.0;
  MakeEngine(settings);
  Load("MainMenu");
  engine().LoadSceneNow("GameplayOffline");
  Step();
  AdvanceAds(1.0);
  Step();
  RunOutOfTime();
  GameManager& g = Game();
  g.Continue();
  StepSeconds(2.0);
  EXPECT_EQ(g.statusGame, StatusGame::End);
  EXPECT_TRUE(g.continuePanel->activeSelf());
  EXPECT_FALSE(ads().video().showState().showing);
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  g.NoThanks();
  EXPECT_FALSE(g.continuePanel->activeSelf());
  EXPECT_TRUE(g.resultPanel->activeSelf());
}

TEST_F(ContinueTest, AContinueVideoClosedEarlyLeavesTheOfferOpenAndTimeRunning) {
  auto settings = DefaultAdSettings();
  settings.watchToEnd = false;
  MakeEngine(settings);
  LoseALevelWithAVideoReady();
  GameManager& g = Game();
  g.Continue();
  ASSERT_TRUE(ads().WaitForEvents());
  Step();
  AdvanceAds(3.0);
  Step();
  StepSeconds(2.0);
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  EXPECT_EQ(g.statusGame, StatusGame::End);
  EXPECT_TRUE(g.continuePanel->activeSelf());
  // Time runs: the player's way out still works and the next level starts normally.
  g.NoThanks();
  EXPECT_TRUE(g.resultPanel->activeSelf());
  g.NextLevelAndRestart(false);
  Step();
  EXPECT_EQ(Game().statusGame, StatusGame::Playing);
  const float before = Game().time;
  StepSeconds(1.0);
  EXPECT_NEAR(Game().time - before, 1.0f, 0.05f);
}

TEST_F(ContinueTest, AContinueGrantWhoseLevelIsGoneTouchesNothing) {
  ASSERT_NO_FATAL_FAILURE(ContinueUntilRewarded());
  Game().ExitGame();
  Step();
  ASSERT_EQ(engine().sceneName(), "MainMenu");
  EXPECT_EQ(GameManager::Instance.get(), nullptr);
  StepSeconds(1.5);
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
  EXPECT_FALSE(Object("PanelResultNotice").activeSelf());
}

TEST_F(ContinueTest, AContinueGrantLandingOnARetriedLevelLeavesTheFreshLevelAlone) {
  ASSERT_NO_FATAL_FAILURE(ContinueUntilRewarded());
  Game().NoThanks();
  Game().NextLevelAndRestart(false);
  Step();
  GameManager& fresh = Game();
  ASSERT_EQ(fresh.statusGame, StatusGame::Playing);
  StepSeconds(1.5);
  EXPECT_EQ(fresh.statusGame, StatusGame::Playing);
  EXPECT_NEAR(fresh.time, 1.5f, 0.1f);  // its own full time runs from the start
  EXPECT_EQ(engine().time().timeScale, 1.0f);
}

}  // namespace
}  // namespace quorbit::testing
