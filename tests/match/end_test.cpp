// How a level ends: time up, the target reached, the continue offer, the result panel and the
// buttons that leave.
#include "match_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

// Drives a loaded level to its end through two helpers, then checks the state, panels and stored
// values that follow. RunOutOfTime moves the clock to just before the limit, while Win fills the
// list of destroyed ids and leaves the clock alone. Both need a level loaded first. Buttons are
// pressed by pointer at their place on screen, so a test also covers whether the button can be
// reached.
class EndTest : public MatchTest {
 protected:
  // Children are told apart by index alone: a win shows 1 and 6, a loss 2 and 7. Reordering the
  // panel's children breaks these tests.
  rt::GameObject& Result(int child) { return *gm().resultPanel->child(child); }
  // A failed ASSERT here leaves only this helper; the calling test still runs on.
  void RunOutOfTime() {
    gm().time = gm().maxTime - 0.01f;
    Step(2);
    ASSERT_EQ(gm().statusGame, StatusGame::End);
  }
  void Win() {
    // The bound is inclusive because maxIDObject is the highest id, not a count: 10 means the
    // eleven ids 0 to 10.
    for (int i = 0; i <= gm().maxIDObject; ++i) side().listIDDestroy.push_back(i);
    Step();
    ASSERT_EQ(gm().statusGame, StatusGame::End);
    ASSERT_TRUE(gm().isWin);
  }
  void ClickButton(const std::string& name) {
    const rt::GameObject* o = engine().FindObject(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->activeInHierarchy()) << name;
    ClickAt(o->GetComponent<rt::UIRect>()->ScreenRect().center());
  }
};

TEST_F(EndTest, TimeRunningOutIsALossThatOffersToContinue) {
  LoadLevel(0);
  RunOutOfTime();
  EXPECT_FALSE(gm().isWin);
  EXPECT_EQ(prefs().Get(pref::kCountRateGame), 1);
  EXPECT_TRUE(gm().continuePanel->activeSelf());
  EXPECT_FALSE(gm().resultPanel->activeSelf());
  EXPECT_EQ(prefs().Get(pref::kLevel), 0);
  EXPECT_FLOAT_EQ(gm().timeSlider->value(), 0.0f);
  StepSeconds(1.0f);
  EXPECT_EQ(prefs().Get(pref::kCountRateGame), 1);  // handled once
}

// Both endings fall due in the same frame, and the win takes precedence.
TEST_F(EndTest, ReachingTheTargetAsTimeRunsOutIsAWin) {
  LoadLevel(0);
  for (int i = 0; i < 10; ++i) side().listIDDestroy.push_back(i);
  gm().time = gm().maxTime - 0.001f;
  Step();
  EXPECT_EQ(gm().statusGame, StatusGame::End);
  EXPECT_TRUE(gm().isWin);
  // Proves the clock really ran out too; otherwise the target alone could explain the win.
  EXPECT_GE(gm().time, gm().maxTime);
}

TEST_F(EndTest, NoThanksShowsTheLossLayout) {
  LoadLevel(3);
  RunOutOfTime();
  ClickButton("NoThanksButton");
  EXPECT_FALSE(gm().continuePanel->activeSelf());
  EXPECT_TRUE(gm().resultPanel->activeSelf());
  EXPECT_FALSE(Result(1).activeSelf());
  EXPECT_TRUE(Result(2).activeSelf());
  EXPECT_FALSE(Result(6).activeSelf());
  EXPECT_TRUE(Result(7).activeSelf());
  // Retry loads the same level afresh.
  ClickButton("RetryButton");
  Step();
  EXPECT_EQ(gm().statusGame, StatusGame::Playing);
  // Levels are stored from 0 and shown from 1, so index 3 reads LEVEL 4.
  EXPECT_EQ(gm().levelText->text, "LEVEL 4");
  EXPECT_LT(gm().time, 0.1f);  // a fresh timer
}

TEST_F(EndTest, ContinueWithoutAReadyVideoKeepsTheOfferOpen) {
  LoadLevel(0);
  RunOutOfTime();
  StepSeconds(0.5f);
  // With no video loaded the button is not ready: a press on it asks for nothing.
  EXPECT_FALSE(engine().FindObject("ContinueButton")->GetComponent<rt::Button>()->interactable);
  ClickButton("ContinueButton");
  EXPECT_EQ(prefs().GetInt("VideoAdRewarded"), 0);
  StepSeconds(0.5f);
  EXPECT_TRUE(gm().continuePanel->activeSelf());
  EXPECT_EQ(gm().statusGame, StatusGame::End);
}

struct WinCase {
  int level;
  int stored;
};

class WinTest : public EndTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(WinTest, AWinShowsTheResultAndRaisesTheLevelUpToTheLast) {
  LoadLevel(GetParam().level);
  Win();
  EXPECT_FALSE(gm().continuePanel->activeSelf());
  EXPECT_TRUE(gm().resultPanel->activeSelf());
  EXPECT_TRUE(Result(1).activeSelf());
  EXPECT_FALSE(Result(2).activeSelf());
  EXPECT_TRUE(Result(6).activeSelf());
  EXPECT_FALSE(Result(7).activeSelf());
  EXPECT_EQ(prefs().Get(pref::kLevel), GetParam().stored);
  EXPECT_EQ(prefs().Get(pref::kCountRateGame), 1);
}

// The first level, the last step up, and the cap: 138 rises to 139, but 139 stays, being the last
// index.
INSTANTIATE_TEST_SUITE_P(Levels, WinTest, ::testing::Values(WinCase{0, 1}, WinCase{138, 139}, WinCase{139, 139}));

TEST_F(EndTest, NextLevelStartsTheRaisedLevelAfresh) {
  LoadLevel(0);
  Win();
  // A stopped clock makes the next check meaningful: the button itself must set the scale back to
  // 1.
  engine().SetTimeScale(0.0f);
  ClickButton("NextLevelButton");
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  Step();
  EXPECT_EQ(engine().sceneName(), "GameplayOffline");
  EXPECT_EQ(gm().levelText->text, "LEVEL 2");
  StepSeconds(1.0f);
  // Eleven ids, 0 to 10, with two items each.
  EXPECT_EQ(Items().size(), 22u);
  EXPECT_EQ(gm().maxIDObject, 10);
}

TEST_F(EndTest, ExitGameLoadsTheMainMenu) {
  LoadLevel(0);
  engine().SetTimeScale(0.0f);
  ClickButton("ButtonExitGame");
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  Step();
  EXPECT_EQ(engine().sceneName(), "MainMenu");
  EXPECT_EQ(GameManager::Instance.get(), nullptr);
}

TEST_F(EndTest, QuittingAnOfflineLevelChangesNoRating) {
  // A known nonzero rating, so that any change made on quitting would show.
  prefs().Set(pref::kElo, 1000);
  LoadLevel(0);
  engine().Quit();
  EXPECT_EQ(prefs().Get(pref::kElo), 1000);
}

}  // namespace
}  // namespace quorbit::testing
