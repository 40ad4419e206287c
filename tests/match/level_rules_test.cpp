// The numbers of a level: its limit, the hint and extra-time caps and the caption, as the
// match controller sets them on the level's first frame.
#include "match/level_rules.h"
#include "match_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

// One row of the ladder: what a level must show when its owner has more boosts than it allows.
struct LevelCase {
  int level;
  float maxTime;
  int hintCap;
  int extraTimeCap;
};

class LevelCapsTest : public MatchTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelCapsTest, FirstFrameSetsLimitCapsAndCaption) {
  const LevelCase c = GetParam();
  // 100 is above the largest cap in the table (29), so the cap and not the stored count decides
  // what the match gets.
  prefs().Set(pref::kHint, 100);
  prefs().Set(pref::kExtraTime, 100);
  LoadLevel(c.level);
  EXPECT_EQ(gm().maxTime, c.maxTime);
  EXPECT_EQ(gm().numberHint, c.hintCap);
  EXPECT_EQ(gm().numberExtraTime, c.extraTimeCap);
  EXPECT_EQ(gm().numberHintText->text, std::to_string(c.hintCap));
  EXPECT_EQ(gm().numberExtraTimeText->text, std::to_string(c.extraTimeCap));
  EXPECT_EQ(gm().levelText->text, "LEVEL " + std::to_string(c.level + 1));
  // The highest id, counted from zero: level 0 uses ids 0 to 9.
  EXPECT_EQ(gm().maxIDObject, c.level + 9);
  // The same row checks the rule functions directly, so a failure shows whether the rule or the
  // controller is off.
  EXPECT_EQ(level::MaxTimeSeconds(c.level), c.maxTime);
  EXPECT_EQ(level::HintCap(c.level), c.hintCap);
  EXPECT_EQ(level::ExtraTimeCap(c.level), c.extraTimeCap);
}

// Limits follow 40 + 4 * level and hint caps 2 + level / 5 in whole numbers: level 139 gives 596
// and 2 + 27 = 29. Levels 4 and 5, and 12 and 13, sit on either side of a step in a cap.
INSTANTIATE_TEST_SUITE_P(Levels, LevelCapsTest,
                         ::testing::Values(LevelCase{0, 40, 2, 1}, LevelCase{4, 56, 2, 1}, LevelCase{5, 60, 3, 2},
                                           LevelCase{12, 88, 4, 2}, LevelCase{13, 92, 4, 3}, LevelCase{139, 596, 29, 19}));

TEST_F(MatchTest, OwnedCountsBelowTheCapAreAllTheMatchGets) {
  // Level 0 would allow 2 hints and 1 extra time, so both counts here are below their cap.
  prefs().Set(pref::kHint, 1);
  prefs().Set(pref::kExtraTime, 0);
  LoadLevel(0);
  EXPECT_EQ(gm().numberHint, 1);
  EXPECT_EQ(gm().numberExtraTime, 0);
}

TEST_F(MatchTest, ControllerCreationRequestsFrameRateAndRoomSize) {
  LoadLevel(0);
  EXPECT_EQ(engine().time().targetFrameRate, 300);
  EXPECT_EQ(prefs().Get(pref::kSizeRoom), 2);
  EXPECT_EQ(gm().statusGame, StatusGame::Playing);
  EXPECT_EQ(gm().statusNetwork, StatusNetwork::Offline);
}

TEST_F(MatchTest, ConnectingDotsCycleEveryThirdOfASecond) {
  LoadLevel(0);
  // Four captions of a third of a second each, so the cycle starts again at about 1.33 s and 1.4 s
  // shows none.
  const struct {
    float seconds;
    const char* dots;
  } cases[] = {{0.1f, ""}, {0.4f, " ."}, {0.7f, " . ."}, {1.05f, " . . ."}, {1.4f, ""}};
  // Loading has already run a frame, so the first step covers only what is left up to 0.1 s.
  float at = static_cast<float>(engine().time().timeSinceLevelLoad);
  for (const auto& c : cases) {
    // A single frame as long as the gap lands on the sample time, so the cases must stay in
    // ascending order.
    Step(1, c.seconds - at);
    at = c.seconds;
    EXPECT_EQ(gm().GetConnectingDots(), c.dots) << c.seconds;
  }
}

}  // namespace
}  // namespace quorbit::testing
