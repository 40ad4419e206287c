// What a level does with a stored "Level" it cannot use, with a long frame, and with boost
// keys pressed after the level is over.
#include <climits>

#include "match/level_rules.h"
#include "match_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

// Outside 0..139 a stored level reads as the nearest level there is: 140 or more would pour
// more pairs than there are templates (never winnable), a negative one wins at once with no
// items, and 2147483647 overflows.
TEST_F(MatchTest, AStoredLevelOutsideTheLadderPlaysTheNearestLevel) {
  struct Case {
    int32_t stored, plays;
  };
  for (const Case c : {Case{140, 139}, Case{1000, 139}, Case{INT_MAX, 139}, Case{-1, 0}, Case{-10, 0}, Case{-500, 0},
                       Case{INT_MIN, 0}}) {
    LoadLevel(c.stored);
    EXPECT_EQ(gm().levelText->text, "LEVEL " + std::to_string(c.plays + 1)) << c.stored;
    EXPECT_EQ(gm().maxTime, level::MaxTimeSeconds(c.plays)) << c.stored;
    EXPECT_EQ(gm().maxIDObject, c.plays + 9) << c.stored;
    StepSeconds(5.5f);  // one item a frame: 298 take five seconds
    EXPECT_EQ(gm().statusGame, StatusGame::Playing) << c.stored;
    EXPECT_EQ(Items().size(), static_cast<size_t>(2 * level::PairCount(c.plays))) << c.stored;
  }
}

TEST_F(MatchTest, AWinOnAStoredLevelBeyondTheLastStoresNothingNew) {
  for (const int32_t stored : {139, 140, INT_MAX}) {
    LoadLevel(stored);
    gm().isWin = true;
    gm().statusGame = StatusGame::End;
    Step(2);
    EXPECT_EQ(prefs().Get(pref::kLevel), stored) << "a win past the last level must not count up";
  }
}

TEST_F(MatchTest, CountersAtTheLimitSaturate) {
  prefs().Set(pref::kCountRateGame, INT_MAX);
  LoadLevel(0);
  gm().isWin = false;
  gm().statusGame = StatusGame::End;
  Step(2);
  EXPECT_EQ(prefs().Get(pref::kCountRateGame), INT_MAX);
}

// Long frames: the level timer and physics advance by the same time, so a slow machine gets
// the same level (the heap falls as far in the same time on the clock).
TEST_F(MatchTest, TheLevelTimerAdvancesWithPhysicsOnLongFrames) {
  LoadLevel(0);
  StepSeconds(3.0f);
  rt::GameObject& probe = engine().CreateObject("probe");
  struct Steps : rt::Component {
    int n = 0;
    void FixedUpdate() override { ++n; }
  };
  Steps& steps = probe.AddComponent<Steps>();
  const float timeBefore = gm().time;
  for (int i = 0; i < 20; ++i) Step(1, 0.5f);
  const float physicsSeconds = static_cast<float>(steps.n) * engine().time().fixedDeltaTime;
  EXPECT_NEAR(gm().time - timeBefore, physicsSeconds, engine().time().fixedDeltaTime + 1e-3f);
}

// Space and E on the continue offer or the result panel spend nothing.
TEST_F(MatchTest, BoostKeysDoNothingOnceTheLevelIsOver) {
  prefs().Set(pref::kHint, 10);
  prefs().Set(pref::kExtraTime, 10);
  for (const bool won : {false, true}) {
    LoadSettledLevel(5, 4.0f);
    ASSERT_GT(gm().numberHint, 0);
    ASSERT_GT(gm().numberExtraTime, 0);
    gm().isWin = won;
    gm().statusGame = StatusGame::End;
    Step(2);
    const float time = gm().time;
    const int32_t hintsLeft = gm().numberHint, boostsLeft = gm().numberExtraTime;
    engine().input().PressKey(rt::Key::Space);
    Step();
    engine().input().PressKey(rt::Key::E);
    StepSeconds(1.5f);
    side().Hint();
    side().ExtraTime();
    StepSeconds(1.5f);
    EXPECT_EQ(prefs().Get(pref::kHint), 10) << (won ? "won" : "lost");
    EXPECT_EQ(prefs().Get(pref::kExtraTime), 10) << (won ? "won" : "lost");
    EXPECT_EQ(gm().numberHint, hintsLeft);
    EXPECT_EQ(gm().numberExtraTime, boostsLeft);
    EXPECT_EQ(gm().time, time);
    EXPECT_TRUE(side().listIDDestroy.empty()) << "a hint matched a pair after the end";
    EXPECT_FALSE(side().object1);
  }
}

}  // namespace
}  // namespace quorbit::testing
