// The built-in player inside the test process: it plays through the pointer alone, and the
// next level it starts with the result panel's button is a fresh scene one pair bigger.
#include <gtest/gtest.h>

#include <set>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "quorbit/autoplay.h"
#include "scenes/scenes.h"
#include "support/engine_fixture.h"

namespace quorbit::app {
namespace {

class AutoplayTest : public ::testing::Test, public rt::testing::EngineFixture {
 protected:
  AutoplayTest() {
    scenes::RegisterAll(engine());
    engine().os().SetSeed(4);
    engine().prefs().Set(pref::kLevel, 0);
    engine().LoadSceneNow("GameplayOffline");
    rt::GameObject& helper = engine().CreateObject("Bot");
    bot = &helper.AddComponent<AutoPlayer>();
    engine().DontDestroyOnLoad(helper);
  }
  AutoPlayer* bot = nullptr;
};

TEST_F(AutoplayTest, WinsThenNextLevelStartsLevelOneWithElevenPairs) {
  bot->levels = 2;
  ASSERT_TRUE(RunUntil([&] { return bot->levelsDecided() == 1; }, 60 * 40));
  EXPECT_EQ(bot->levelsWon(), 1);
  EXPECT_EQ(engine().prefs().Get(pref::kLevel), 1);
  EXPECT_EQ(engine().prefs().Get(pref::kCountRateGame), 1);
  const uint64_t loads = engine().sceneLoadCount();
  ASSERT_TRUE(RunUntil([&] { return engine().sceneLoadCount() > loads; }, 600));  // its click on "NEXT LEVEL"
  Step(90);
  GameManager& gm = *GameManager::Instance.get();
  EXPECT_EQ(gm.levelText->text, "LEVEL 2");
  std::multiset<int> ids;
  for (Object* o : engine().FindAll<Object>()) ids.insert(o->id);
  EXPECT_EQ(ids.size() + gm.mainPlayer->listIDDestroy.size() * 2, 22u);
  EXPECT_EQ(gm.maxIDObject, 10);
}

TEST_F(AutoplayTest, NeverMovesItemsItselfOnlyThePointer) {
  // Every hold the player makes starts with a press of the pointer on that item.
  int presses = 0, holdsWithoutPointer = 0;
  for (int frame = 0; frame < 60 * 6; ++frame) {
    const bool heldBefore = engine().input().pointerHeld();
    Step();
    for (Object* o : engine().FindAll<Object>())
      if (o->isHandle && !engine().input().pointerHeld()) ++holdsWithoutPointer;
    if (!heldBefore && engine().input().pointerHeld()) ++presses;
  }
  EXPECT_GT(presses, 3);
  EXPECT_EQ(holdsWithoutPointer, 0);
  EXPECT_GT(GameManager::Instance->mainPlayer->listIDDestroy.size(), 0u);
}

}  // namespace
}  // namespace quorbit::app
