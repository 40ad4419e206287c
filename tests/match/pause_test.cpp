// The pause dialog's rules without a window: offline it stops the level and closing it lets the
// level go on; online it stops nothing, and leaving a running match costs the quit penalty.
#include <gtest/gtest.h>

#include "match/match_fixture.h"
#include "match/pause_menu.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

class Pause : public MatchTest {
 protected:
  PauseMenu& pause() { return *engine().FindAll<PauseMenu>().at(0); }
};

TEST_F(Pause, OfflineTheLevelStopsUntilResumed) {
  LoadSettledLevel(0, 1.0f);
  pause().Open();
  EXPECT_TRUE(pause().isOpen());
  const float at = gm().time;
  StepSeconds(3.0f);
  EXPECT_EQ(gm().time, at);
  pause().Resume();
  EXPECT_FALSE(pause().isOpen());
  StepSeconds(1.0f);
  EXPECT_NEAR(gm().time, at + 1.0f, 0.05f);
}

TEST_F(Pause, OfflineMenuLeavesForTheMainMenuWithTheClockRunning) {
  LoadSettledLevel(0, 1.0f);
  pause().Open();
  pause().Menu();
  Step(2);
  EXPECT_EQ(engine().sceneName(), "MainMenu");
  EXPECT_EQ(engine().time().timeScale, 1.0f);
}

// The online match with its state set by hand: no room is needed to check the dialog's rules.
struct OnlineCase {
  const char* label;
  StatusGame state;
  int eloAfter;
};
class OnlinePause : public Pause, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(OnlinePause, StopsNothingAndLeavingIsTheQuitOfTheMatch) {
  prefs().Set(pref::kFirstElo, true);
  prefs().Set(pref::kElo, 1000);
  engine().LoadSceneNow("GameplayOnline");
  Step();
  gm().statusGame = GetParam().state;
  pause().Open();
  EXPECT_TRUE(pause().isOpen());
  EXPECT_EQ(engine().time().timeScale, 1.0f);
  pause().Menu();
  Step(2);
  EXPECT_EQ(engine().sceneName(), "MainMenu");
  EXPECT_EQ(prefs().Get(pref::kElo), GetParam().eloAfter);
}

INSTANTIATE_TEST_SUITE_P(States, OnlinePause,
                         ::testing::Values(OnlineCase{"Searching", StatusGame::SearchingForPlayer, 1000},
                                           OnlineCase{"Start", StatusGame::Start, 985},
                                           OnlineCase{"Playing", StatusGame::Playing, 985}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quorbit::testing
