// The match's seam between its two ways of playing: the scene installs the mode, and the match
// reaches it at every point where offline and online part.
#include <map>
#include <memory>
#include <string>

#include "match/offline_mode.h"
#include "match_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

// Plays offline and counts each call the match makes of its mode.
class RecordingMode final : public MatchMode {
 public:
  explicit RecordingMode(std::map<std::string, int>& calls) : calls_(calls) {}

  [[nodiscard]] StatusNetwork network() const override { return offline_.network(); }
  void StartMatch(GameManager& m) override { Count("StartMatch"), offline_.StartMatch(m); }
  void UpdateMatch(GameManager& m) override { Count("UpdateMatch"), offline_.UpdateMatch(m); }
  void ShowEnd(GameManager& m) override { Count("ShowEnd"), offline_.ShowEnd(m); }
  void QuitMatch(GameManager& m) override { Count("QuitMatch"), offline_.QuitMatch(m); }
  [[nodiscard]] bool DecidesHeap(const GameManager& m) const override {
    return Count("DecidesHeap"), offline_.DecidesHeap(m);
  }
  void ItemCreated(Object& o) override { Count("ItemCreated"), offline_.ItemCreated(o); }
  [[nodiscard]] bool TakesInput(const GameManager& m) const override {
    return Count("TakesInput"), offline_.TakesInput(m);
  }
  void Press(Object& o) override { Count("Press"), offline_.Press(o); }
  void Release(Object& o) override { Count("Release"), offline_.Release(o); }
  void DragStep(Object& o) override { Count("DragStep"), offline_.DragStep(o); }
  void SideStarted(Player& p) override { Count("SideStarted"), offline_.SideStarted(p); }
  void SideUpdate(Player& p) override { Count("SideUpdate"), offline_.SideUpdate(p); }
  void Hint(Player& p) override { Count("Hint"), offline_.Hint(p); }
  void ExtraTime(Player& p) override { Count("ExtraTime"), offline_.ExtraTime(p); }
  void HintPress(Player& p, Object& o) override { Count("HintPress"), offline_.HintPress(p, o); }
  void HintRelease(Player& p, Object& o) override { Count("HintRelease"), offline_.HintRelease(p, o); }
  void ShowPairEffects(Player& p) override { Count("ShowPairEffects"), offline_.ShowPairEffects(p); }
  void FinishPair(Player& p, int32_t id) override { Count("FinishPair"), offline_.FinishPair(p, id); }

 private:
  void Count(const char* name) const { ++calls_[name]; }

  std::map<std::string, int>& calls_;
  OfflineMode offline_;
};

TEST_F(MatchTest, TheOfflineSceneInstallsTheOfflineMode) {
  LoadLevel(0);
  EXPECT_NE(dynamic_cast<OfflineMode*>(&gm().mode()), nullptr);
  EXPECT_EQ(gm().statusNetwork, StatusNetwork::Offline);
  // The offline copies drop what only the network needs: a body, a collider and the item remain.
  for (Object* item : Items()) EXPECT_EQ(item->GetComponent<rt::NetworkView>(), nullptr);
}

TEST_F(MatchTest, TheMatchGoesThroughItsModeWhereverTheModesPart) {
  std::map<std::string, int> calls;
  prefs().Set(pref::kLevel, 0);
  prefs().Set(pref::kHint, 5);
  prefs().Set(pref::kExtraTime, 5);
  engine().LoadSceneNow("GameplayOffline");
  gm().SetMode(std::make_unique<RecordingMode>(calls));
  StepSeconds(4.0f);
  EXPECT_EQ(calls["StartMatch"], 1);
  EXPECT_EQ(calls["SideStarted"], 1);
  EXPECT_EQ(calls["ItemCreated"], 20);  // two passes over the level's ten templates
  EXPECT_GT(calls["UpdateMatch"], 200);
  EXPECT_GT(calls["SideUpdate"], 200);
  EXPECT_GT(calls["DecidesHeap"], 200);
  EXPECT_EQ(calls["Hint"], 0);

  // A pair played by the pointer, one by the hint, and a boost.
  Object* item = VisibleItem();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(PlaceByPointer(*item));
  EXPECT_EQ(calls["Press"], 1);
  EXPECT_GT(calls["DragStep"], 0);
  EXPECT_EQ(calls["Release"], 1);
  WaitForArrival(*item, 0);
  rt::Ref<Object> first(item);
  item->TakeFromFirstSlot();
  item->DropToHeap();
  StepSeconds(1.0f);
  side().Hint();
  EXPECT_EQ(calls["Hint"], 1);
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 1; }, 240));
  EXPECT_EQ(calls["HintPress"], 2);
  EXPECT_EQ(calls["HintRelease"], 2);
  EXPECT_EQ(calls["ShowPairEffects"], 1);
  EXPECT_EQ(calls["FinishPair"], 1);
  side().ExtraTime();
  EXPECT_EQ(calls["ExtraTime"], 1);
  EXPECT_EQ(gm().numberExtraTime, 0);

  // Time up: the mode shows the end once; quitting goes to the mode too.
  gm().time = gm().maxTime;
  Step(2);
  EXPECT_EQ(gm().statusGame, StatusGame::End);
  EXPECT_EQ(calls["ShowEnd"], 1);
  gm().OnApplicationQuit();
  EXPECT_EQ(calls["QuitMatch"], 1);
  EXPECT_GT(calls["TakesInput"], 0);
}

// A controller no scene has given a mode plays offline, so nothing it meets needs a check.
TEST_F(MatchTest, AControllerWithoutAnInstalledModePlaysOffline) {
  GameManager& manager = engine().CreateObject("GameManager").AddComponent<GameManager>();
  EXPECT_NE(dynamic_cast<OfflineMode*>(&manager.mode()), nullptr);
  EXPECT_EQ(manager.statusNetwork, StatusNetwork::Offline);
  manager.SetMode(nullptr);  // refused: the controller keeps its mode
  EXPECT_NE(dynamic_cast<OfflineMode*>(&manager.mode()), nullptr);
}

}  // namespace
}  // namespace quorbit::testing
