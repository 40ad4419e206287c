// Presses, releases, matching, scores and the end of an online match on two devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <map>

#include "match/pointer.h"
#include "online/object_online.h"
#include "online/online_access.h"
#include "online/seen_score.h"
#include "online/online_fixture.h"
#include "platform/physics.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace quorbit::testing {
namespace {

// Presses and releases an item for the device's own side through its remote calls (the way the
// hint drives items), with the release over the side's table.
void PlayOntoOwnTable(Device& d, Object& item) {
  d.Use();
  const int side = ViewOf(d.gm().mainPlayer.get());
  Device::Online(item).HandleMouseDownOnline_RPC(side);
  Device::Online(item).HandleMouseUpOnline_RPC(side, true);
}

// A screen point where the device's pointer reaches `item` first, if any.
std::optional<rt::Vec2> VisiblePoint(Device& d, Object& item) {
  d.Use();
  const rt::Camera* camera = d.gm().mainCamera.get();
  const rt::Vec3 s = camera->WorldToScreenPoint(item.gameObject().position());
  const rt::Vec2 point(s.x, s.y);
  d.engine().physics().SyncTransforms();
  const auto hit = d.engine().physics().Raycast(camera->ScreenPointToRay(point), false);
  if (hit && hit->collider && &hit->collider->gameObject() == &item.gameObject()) return point;
  return std::nullopt;
}

// An item the device's pointer can press directly, with its screen point.
std::pair<Object*, rt::Vec2> PressableItem(Device& d) {
  for (Object* o : d.Items())
    if (const auto p = VisiblePoint(d, *o)) return {o, *p};
  return {nullptr, rt::Vec2(0.0f)};
}

// Counts "SyncPosMouseWorld" calls arriving at an item's view, by sender.
std::map<int, int>* CountDragTargets(Object& item) {
  auto* counts = new std::map<int, int>();
  item.GetComponent<rt::NetworkView>()->RegisterRpc(
      "SyncPosMouseWorld", [counts](const rt::RpcArgs&, const rt::RpcInfo& info) { ++(*counts)[info.senderId]; });
  return counts;
}

class MatchPlay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(d_.StartMatch()); }
  TwoDevices d_;
};

TEST_F(MatchPlay, APressOnTheMasterDevicePicksTheItemUpOnBothAndTheMasterPointerDrivesIt) {
  Device& a = d_.a();
  Device& b = d_.b();
  auto [item, point] = PressableItem(a);
  ASSERT_NE(item, nullptr);
  const int view = ViewOf(item);
  std::unique_ptr<std::map<int, int>> targets(CountDragTargets(*item));
  a.engine().input().MovePointer(point);
  a.engine().input().PressPointer();
  d_.Step();
  ASSERT_TRUE(d_.RunUntil([&] { return b.ItemByView(view)->isHandle; }, 120));
  for (Device* dev : {&a, &b}) {
    Object* o = dev->ItemByView(view);
    EXPECT_TRUE(o->isClicedByMasterClient);
    EXPECT_EQ(o->player.get(), dev->gm().player1.get());
    EXPECT_FALSE(o->rigidbody->useGravity());
  }
  // Drag it up the screen: on the master client the item flies after the master's pointer.
  const rt::Vec2 goal = point + rt::Vec2(0, 120);
  a.engine().input().MovePointer(goal);
  d_.Step(3);
  a.Use();
  const rt::Vec3 target = PointerWorldPosition(a.engine(), a.gm(), rt::Vec3(0.0f));
  EXPECT_LT(glm::distance(item->posMouseWorld, target), 1e-3f);
  const float before = glm::distance(item->gameObject().position(), target);
  d_.Step(10);
  EXPECT_LT(glm::distance(item->gameObject().position(), target), before);
  EXPECT_TRUE(targets->empty());  // nobody sends drag targets for the first side
}

TEST_F(MatchPlay, APressOnTheOtherDeviceIsDrivenOnTheMasterByTheTargetsItSendsEveryStep) {
  Device& a = d_.a();
  Device& b = d_.b();
  auto [itemB, point] = PressableItem(b);
  ASSERT_NE(itemB, nullptr);
  const int view = ViewOf(itemB);
  Object* itemA = a.ItemByView(view);
  std::unique_ptr<std::map<int, int>> targets(CountDragTargets(*itemA));
  b.engine().input().MovePointer(point);
  b.engine().input().PressPointer();
  d_.Step();
  ASSERT_TRUE(d_.RunUntil([&] { return Device::Online(*itemA).holderViewId == ViewOf(a.gm().player2.get()); }, 120));
  EXPECT_FALSE(itemA->isClicedByMasterClient);
  EXPECT_EQ(itemA->player.get(), a.gm().player2.get());
  ASSERT_TRUE(d_.RunUntil([&] { return itemB->isHandle && !itemB->isClicedByMasterClient; }, 120));

  b.engine().input().MovePointer(point + rt::Vec2(0, 150));
  d_.Step(2);
  const uint64_t stepsBefore = b.engine().time().frameCount;
  const int sentBefore = (*targets)[b.net().localPlayerId()];
  d_.Step(30);
  b.Use();
  const rt::Vec3 target = PointerWorldPosition(b.engine(), b.gm(), rt::Vec3(0.0f));
  d_.Step(5);
  // The master client flies the item to the other player's pointer.
  EXPECT_LT(glm::distance(itemA->posMouseWorld, target), 1e-3f);
  const int sent = (*targets)[b.net().localPlayerId()] - sentBefore;
  const int physicsSteps = static_cast<int>((b.engine().time().frameCount - stepsBefore) * TwoDevices::kFrame / 0.02f);
  EXPECT_GE(sent, physicsSteps - 6);
  EXPECT_LE(sent, physicsSteps + 6);
  EXPECT_EQ((*targets)[a.net().localPlayerId()], 0);  // the master client sends itself none
}

TEST_F(MatchPlay, AWrongItemByTheOpponentSoundsOnlyOnItsDeviceAndFallsBackOnBoth) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* first = ItemsWithId(b, 3).front();
  Object* wrong = ItemsWithId(b, 4).front();
  const int firstView = ViewOf(first), wrongView = ViewOf(wrong);
  PlayOntoOwnTable(b, *first);
  ASSERT_TRUE(d_.Settle());
  ASSERT_EQ(ViewOf(a.gm().player2->object1.get()), firstView);
  const int wrongOnA = a.PlaysOf("ClickWrong"), wrongOnB = b.PlaysOf("ClickWrong");
  PlayOntoOwnTable(b, *wrong);
  ASSERT_TRUE(d_.Settle());
  EXPECT_EQ(b.PlaysOf("ClickWrong"), wrongOnB + 1);
  EXPECT_EQ(a.PlaysOf("ClickWrong"), wrongOnA);
  for (Device* dev : {&a, &b}) {
    Object* o = dev->ItemByView(wrongView);
    EXPECT_FALSE(o->player);
    EXPECT_TRUE(o->rigidbody->useGravity());
    EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), firstView);
    EXPECT_FALSE(dev->gm().player2->object2);
  }
}

TEST_F(MatchPlay, APairOfIdFiveIsRecordedOnceOnBothDevicesAndScoresForItsSide) {
  Device& a = d_.a();
  Device& b = d_.b();
  std::vector<Object*> pair = ItemsWithId(b, 5);
  ASSERT_EQ(pair.size(), 2u);
  const int winsA = a.PlaysOf("Win"), winsB = b.PlaysOf("Win");
  PlayOntoOwnTable(b, *pair[0]);
  PlayOntoOwnTable(b, *pair[1]);
  std::map<Device*, size_t> mostEffects;
  ASSERT_TRUE(d_.RunUntil(
      [&] {
        for (Device* dev : {&a, &b}) {
          size_t effects = 0;
          for (rt::GameObject* root : dev->engine().Roots()) effects += root->name() == "VfxDestroy";
          mostEffects[dev] = std::max(mostEffects[dev], effects);
        }
        return ItemsWithId(a, 5).empty() && ItemsWithId(b, 5).empty() && a.gm().player2->score == 1;
      },
      600));
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(dev->gm().listIDDestroy, std::vector<int32_t>{5});
    EXPECT_EQ(dev->gm().player2->score, 1);
    EXPECT_EQ(dev->gm().player1->score, 0);
    EXPECT_EQ(dev->gm().scorePlayer2Text->text, "1");
    EXPECT_FALSE(dev->gm().player2->object1);
    EXPECT_EQ(mostEffects[dev], 4u);  // two per slot: one from each device's call
  }
  EXPECT_EQ(a.PlaysOf("Win"), winsA + 1);
  EXPECT_EQ(b.PlaysOf("Win"), winsB + 1);
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

TEST_F(MatchPlay, TheMasterMatchingAPairRaisesTheFirstSideOnBoth) {
  Device& a = d_.a();
  Device& b = d_.b();
  std::vector<Object*> pair = ItemsWithId(a, 9);
  PlayOntoOwnTable(a, *pair[0]);
  PlayOntoOwnTable(a, *pair[1]);
  ASSERT_TRUE(d_.RunUntil([&] { return b.gm().player1->score == 1 && ItemsWithId(b, 9).empty(); }, 600));
  ASSERT_TRUE(d_.Settle());
  EXPECT_EQ(a.gm().player1->score, 1);
  EXPECT_EQ(a.gm().listIDDestroy, std::vector<int32_t>{9});
  EXPECT_EQ(b.gm().listIDDestroy, std::vector<int32_t>{9});
}

TEST_F(MatchPlay, AScoreAboveTwentyFiveEndsTheMatchOnBothDevices) {
  Device& a = d_.a();
  Device& b = d_.b();
  const int32_t eloA = a.engine().prefs().Get(pref::kElo);
  const int32_t eloB = b.engine().prefs().Get(pref::kElo);
  // The master client's count for the second side reaches 26 (as its table logic would raise it),
  // and the other device saw those pairs completed at its own table.
  b.Use();
  for (int32_t id = 1; id <= 26; ++id) online::SeePair(*b.gm().player2, 1000 + id);
  a.Use();
  a.gm().player2->score = 26;
  ASSERT_TRUE(
      d_.RunUntil([&] { return a.gm().statusGame == StatusGame::End && b.gm().statusGame == StatusGame::End; }, 300));
  d_.Step(2);
  EXPECT_TRUE(b.gm().isWin);
  EXPECT_FALSE(a.gm().isWin);
  EXPECT_EQ(b.engine().prefs().Get(pref::kElo), eloB + 15);
  EXPECT_EQ(a.engine().prefs().Get(pref::kElo), eloA - 8);
  EXPECT_EQ(b.gm().eloText->text, "ELO: " + std::to_string(eloB + 15) + " (+15)");
  EXPECT_EQ(a.gm().eloText->text, "ELO: " + std::to_string(eloA - 8) + " (-8)");
  EXPECT_TRUE(a.gm().resultPanel->activeSelf());
  EXPECT_EQ(a.gm().scorePlayer2Text->text, "26");
}

// The other device cannot score by saying so: the master client keeps the count of the pairs it
// matched for each side, and the other device shows the master client's values.
TEST_F(MatchPlay, AScoreTheOtherDeviceClaimsWithoutMatchedPairsChangesNothingOnTheMaster) {
  Device& a = d_.a();
  Device& b = d_.b();
  b.Use();
  for (Player* side : {b.gm().player2.get(), b.gm().player1.get()})
    online::ViewOf(*side)->Rpc("SyncScore", rt::RpcTarget::All, {ViewOf(side), 26});
  b.gm().player1->score = 0;  // the forged call ran at once on the sender
  b.gm().player2->score = 0;
  d_.Step(60);
  EXPECT_EQ(a.gm().statusGame, StatusGame::Playing);
  EXPECT_EQ(a.gm().player1->score, 0);
  EXPECT_EQ(a.gm().player2->score, 0);

  // A real pair still counts, on both devices, and the other device's own view follows the master.
  std::vector<Object*> pair = ItemsWithId(b, 7);
  PlayOntoOwnTable(b, *pair[0]);
  PlayOntoOwnTable(b, *pair[1]);
  ASSERT_TRUE(d_.RunUntil([&] { return a.gm().player2->score == 1 && b.gm().player2->score == 1; }, 600));
  d_.Step(30);
  EXPECT_EQ(a.gm().player2->score, 1);
  EXPECT_EQ(b.gm().player2->score, 1);
  EXPECT_EQ(a.gm().statusGame, StatusGame::Playing);
  EXPECT_EQ(b.gm().statusGame, StatusGame::Playing);
}

TEST_F(MatchPlay, TheOpponentLeavingWinsTheMatchForTheOneWhoStays) {
  Device& a = d_.a();
  Device& b = d_.b();
  const int32_t eloA = a.engine().prefs().Get(pref::kElo);
  const int32_t eloB = b.engine().prefs().Get(pref::kElo);
  // Quitting the application in a running match costs 15 and leaves the room.
  b.Use();
  b.engine().Quit();
  EXPECT_EQ(b.engine().prefs().Get(pref::kElo), eloB - 15);
  ASSERT_TRUE(d_.RunUntil([&] { return a.gm().statusGame == StatusGame::End; }, 600));
  d_.Step(2);
  EXPECT_TRUE(a.gm().isWin);
  EXPECT_EQ(a.engine().prefs().Get(pref::kElo), eloA + 15);
  EXPECT_EQ(a.gm().endReason, EndReason::OpponentLeft);
  EXPECT_TRUE(a.gm().resultReasonText->gameObject().activeInHierarchy());
  EXPECT_EQ(a.gm().resultReasonText->text, "OPPONENT LEFT");
}

TEST_F(MatchPlay, AMatchDecidedByTheScoreShowsNoReasonLine) {
  Device& a = d_.a();
  a.Use();
  a.local().score = 26;
  ASSERT_TRUE(d_.RunUntil([&] { return a.gm().statusGame == StatusGame::End; }, 300));
  d_.Step(2);
  EXPECT_EQ(a.gm().endReason, EndReason::Decided);
  EXPECT_FALSE(a.gm().resultReasonText->gameObject().activeSelf());
}

// A device cut off from its room can decide nothing more: the match ends there at once with no
// result and no quit penalty, the panel says why, and the exit leads back to the menu.
TEST_F(MatchPlay, ALostConnectionEndsTheMatchAtOnceWithoutAPenalty) {
  Device& b = d_.b();
  b.Use();
  const int32_t elo = b.engine().prefs().Get(pref::kElo);
  ASSERT_FALSE(b.gm().buttonExitGame->activeSelf());
  b.net().Disconnect();
  ASSERT_TRUE(d_.RunUntil([&] { return b.gm().statusGame == StatusGame::End; }, 120));
  d_.Step(2);
  GameManager& gm = b.gm();
  EXPECT_FALSE(gm.isWin);
  EXPECT_EQ(gm.endReason, EndReason::ConnectionLost);
  EXPECT_TRUE(gm.resultPanel->activeSelf());
  EXPECT_FALSE(gm.resultPanel->child(1)->activeSelf()) << "no win";
  EXPECT_FALSE(gm.resultPanel->child(2)->activeSelf()) << "no loss";
  EXPECT_TRUE(gm.resultReasonText->gameObject().activeInHierarchy());
  EXPECT_EQ(gm.resultReasonText->text, "CONNECTION LOST");
  EXPECT_EQ(gm.eloText->text, "ELO: " + std::to_string(elo));
  EXPECT_TRUE(gm.buttonExitGame->activeSelf());
  // Calls that cannot go out are said once, not once per call.
  for (int i = 0; i < 50; ++i) gm.SetIDPlayer_RPC();
  const auto& lines = b.engine().logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("not sent: not in a room") != std::string::npos; }),
            1);
  gm.OnApplicationQuit();  // leaving now is no quit of a running match
  EXPECT_EQ(b.engine().prefs().Get(pref::kElo), elo);
  gm.ExitGame();
  d_.Step(2);
  EXPECT_EQ(b.engine().sceneName(), "MainMenu");
}

TEST_F(MatchPlay, PlayingAgainAfterTheEndMeetsInANewRoom) {
  Device& a = d_.a();
  Device& b = d_.b();
  const std::string oldRoom = a.net().currentRoom()->name;
  b.Use();
  for (int32_t id = 1; id <= 26; ++id) online::SeePair(*b.gm().player1, 1000 + id);  // B saw them earned
  a.Use();
  a.local().score = 26;
  ASSERT_TRUE(
      d_.RunUntil([&] { return a.gm().statusGame == StatusGame::End && b.gm().statusGame == StatusGame::End; }, 300));
  b.Use();
  b.gm().NextLevelAndRestart(true);
  ASSERT_TRUE(d_.RunUntil([&] { return b.net().inRoom() && b.gm().statusGame == StatusGame::SearchingForPlayer; }, 600));
  // The finished match's room is closed: B makes a new one and waits there.
  EXPECT_NE(b.net().currentRoom()->name, oldRoom);
  EXPECT_TRUE(b.net().isMasterClient());
  EXPECT_EQ(b.gm().idPlayer, 0);
  d_.Step(60);
  EXPECT_EQ(b.gm().mainPlayer, b.gm().player1);
  // A, left alone in the old room after the end, keeps its result.
  EXPECT_EQ(a.gm().statusGame, StatusGame::End);
  EXPECT_TRUE(a.gm().isWin);
}

TEST_F(MatchPlay, TheOnlineHintAvoidsTheOpponentsFirstSlotAndIsIgnoredWhenNothingQualifies) {
  Device& a = d_.a();
  Device& b = d_.b();
  // The opponent (A) has an item of id 12 in its first slot.
  PlayOntoOwnTable(a, *ItemsWithId(a, 12).front());
  ASSERT_TRUE(d_.Settle());
  b.Use();
  ASSERT_EQ(b.gm().player1->object1->id, 12);
  b.engine().prefs().Set(pref::kHint, 3);
  b.gm().numberHint = 3;
  // Every id but 12 and 30 is already destroyed: the hint can only take 30.
  std::vector<int32_t> destroyed;
  for (int32_t id = 0; id <= 50; ++id)
    if (id != 12 && id != 30) destroyed.push_back(id);
  b.gm().listIDDestroy = destroyed;
  b.local().HintOnline();
  ASSERT_TRUE(b.local().objectHandle1);
  EXPECT_EQ(b.local().objectHandle1->id, 30);
  EXPECT_EQ(b.local().objectHandle2->id, 30);
  EXPECT_FALSE(b.local().isStartHint);
  ASSERT_TRUE(d_.RunUntil([&] { return b.gm().numberHint == 2; }, 120));
  EXPECT_EQ(b.engine().prefs().Get(pref::kHint), 2);
  ASSERT_TRUE(d_.RunUntil([&] { return b.local().score == 1 && a.gm().player2->score == 1; }, 600));

  // Now only 12 is left, and it lies in the opponent's slot: nothing qualifies.
  b.Use();
  b.gm().listIDDestroy.push_back(30);
  ASSERT_TRUE(b.local().isStartHint);
  b.local().HintOnline();
  EXPECT_TRUE(b.local().isStartHint);
  EXPECT_EQ(b.gm().numberHint, 2);

  // Outside Playing the hint does nothing either.
  b.gm().listIDDestroy = {};
  b.gm().statusGame = StatusGame::Start;
  b.local().HintOnline();
  EXPECT_TRUE(b.local().isStartHint);
  EXPECT_EQ(b.gm().numberHint, 2);
}

TEST_F(MatchPlay, TheHintButtonCallsTheLocalSideOnly) {
  Device& b = d_.b();
  b.Use();
  b.engine().prefs().Set(pref::kHint, 2);
  b.gm().numberHint = 2;
  b.gm().hintButton->Click();
  EXPECT_FALSE(b.gm().player2->isStartHint);
  EXPECT_TRUE(b.gm().player1->isStartHint);
}

// Steps one device alone (the other hears nothing meanwhile) until `ms` of wall clock passed:
// presses are told apart by the shared clock, which is wall time.
void StepAloneUnpaced(Device& d, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) d.Step(TwoDevices::kFrame);
}

// Presses of one item within a round trip are settled by when each was made on the shared clock,
// in the master client's order: both devices end the same.
TEST_F(MatchPlay, PressesOfOneItemWithinARoundTripEndTheSameOnBothDevices) {
  Device& a = d_.a();
  Device& b = d_.b();
  const auto sideView = [](Device& d, int side) {
    return ViewOf(side == 1 ? d.gm().player1.get() : d.gm().player2.get());
  };

  // 1. The master client presses first, the other device a moment later: the master's press wins.
  Object* x = ItemsWithId(a, 20).front();
  const int xv = ViewOf(x);
  a.Use();
  Device::Online(*x).HandleMouseDownOnline_RPC(sideView(a, 1));
  StepAloneUnpaced(b, 60);
  b.Use();
  Device::Online(*b.ItemByView(xv)).HandleMouseDownOnline_RPC(sideView(b, 2));
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) EXPECT_EQ(Device::Online(*dev->ItemByView(xv)).holderViewId, sideView(*dev, 1));
  EXPECT_FALSE(Device::Online(*b.ItemByView(xv)).localHold);  // the other device let go
  EXPECT_FALSE(Device::Online(*b.ItemByView(xv)).predicting());
  // B's release of a press that never happened changes nothing; A's release counts.
  b.Use();
  Device::Online(*b.ItemByView(xv)).HandleMouseUpOnline_RPC(sideView(b, 2), true);
  a.Use();
  Device::Online(*x).HandleMouseUpOnline_RPC(sideView(a, 1), true);
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(ViewOf(dev->gm().player1->object1.get()), xv);
    EXPECT_FALSE(dev->gm().player2->object1);
  }

  // 2. B's press reaches the master client first; the master's press, still within the round
  //    trip (B has not heard back), is refused.
  Object* y = ItemsWithId(a, 21).front();
  const int yv = ViewOf(y);
  b.Use();
  Device::Online(*b.ItemByView(yv)).HandleMouseDownOnline_RPC(sideView(b, 2));
  for (int i = 0; i < 600 && Device::Online(*y).holderViewId == 0; ++i) {
    b.Step(TwoDevices::kFrame);
    a.Step(TwoDevices::kFrame);
  }
  ASSERT_EQ(Device::Online(*y).holderViewId, sideView(a, 2));
  a.Use();
  Device::Online(*y).HandleMouseDownOnline_RPC(sideView(a, 1));
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) EXPECT_EQ(Device::Online(*dev->ItemByView(yv)).holderViewId, sideView(*dev, 2));

  // 3. B presses and at once releases onto its table; A presses a moment later, before B's
  //    press has reached it: B pressed first, so the item lies on B's table on both devices.
  Object* z = ItemsWithId(a, 22).front();
  const int zv = ViewOf(z);
  b.Use();
  Object* zb = b.ItemByView(zv);
  Device::Online(*zb).HandleMouseDownOnline_RPC(sideView(b, 2));
  Device::Online(*zb).HandleMouseUpOnline_RPC(sideView(b, 2), true);
  StepAloneUnpaced(b, 60);
  a.Use();
  Device::Online(*z).HandleMouseDownOnline_RPC(sideView(a, 1));
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(Device::Online(*dev->ItemByView(zv)).holderViewId, 0);
    EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), zv);
  }
  EXPECT_FALSE(Device::Online(*z).localHold);  // the master's later press let go
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// A press that claims to be older than it can be is taken as at most 150 ms older than its
// arrival: it cannot take an item the master client's side has held for longer.
TEST_F(MatchPlay, APressWithACheatingClockCannotTakeAnItemHeldForLongerThanTheBound) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* item = ItemsWithId(a, 23).front();
  const int view = ViewOf(item);
  a.Use();
  Device::Online(*item).HandleMouseDownOnline_RPC(ViewOf(a.gm().player1.get()));
  // A holds it for 0.5 s before B's press arrives; B claims to have pressed 2 s ago.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) a.Step(TwoDevices::kFrame);
  b.Use();
  Object* itemB = b.ItemByView(view);
  online::ViewOf(*itemB)->RpcAt("HandleMouseDownOnline", rt::RpcTarget::MasterClient,
                                {view, ViewOf(b.gm().player2.get())}, b.net().sharedTimeMicros() - 2'000'000);
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b})
    EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, ViewOf(dev->gm().player1.get()));
  EXPECT_TRUE(Device::Online(*item).localHold);
}

// A press the master client refuses stops the other device's drag targets at once; one it never
// answers stops them after the bound.
TEST_F(MatchPlay, TheOtherDeviceStopsSendingDragTargetsForAnItemTheMasterLetGo) {
  Device& a = d_.a();
  Device& b = d_.b();
  // Refused: the master's side holds it, and B's copy has not heard of that yet.
  Object* held = ItemsWithId(a, 24).front();
  const int view = ViewOf(held);
  std::unique_ptr<std::map<int, int>> targets(CountDragTargets(*held));
  a.Use();
  Device::Online(*held).HandleMouseDownOnline_RPC(ViewOf(a.gm().player1.get()));
  StepAloneUnpaced(b, 60);
  b.Use();
  Object* heldB = b.ItemByView(view);
  PressFor(*heldB, ViewOf(b.gm().player2.get()));
  ASSERT_TRUE(Device::Online(*heldB).localHold);
  ASSERT_TRUE(d_.RunUntil([&] { return !Device::Online(*heldB).localHold; }, 120));
  d_.Step(5);
  const int sentAfterRefusal = (*targets)[b.net().localPlayerId()];
  d_.Step(120);
  EXPECT_EQ((*targets)[b.net().localPlayerId()], sentAfterRefusal);
  EXPECT_EQ(heldB->player.get(), b.gm().player1.get());
  EXPECT_FALSE(Device::Online(*heldB).predicting());

  // Never answered: the master client refuses without a word (the item is locked there as if
  // a pair completed with it).
  Object* lost = ItemsWithId(b, 25).front();
  const int lostView = ViewOf(lost);
  std::unique_ptr<std::map<int, int>> lostTargets(CountDragTargets(*a.ItemByView(lostView)));
  a.ItemByView(lostView)->isLockedOnTable = true;
  b.Use();
  PressFor(*lost, ViewOf(b.gm().player2.get()));
  EXPECT_TRUE(Device::Online(*lost).predicting());
  const float bound = ObjectOnline::kPressAnswerSeconds + 2.0f * static_cast<float>(b.net().ping()) / 1000.0f;
  ASSERT_TRUE(d_.RunUntil([&] { return !Device::Online(*lost).localHold; }, static_cast<int>((bound + 1.0f) * 60)));
  EXPECT_FALSE(Device::Online(*lost).predicting());
  EXPECT_FALSE(lost->isHandle);
  EXPECT_TRUE(lost->rigidbody->useGravity());
  d_.Step(10);
  const int received = (*lostTargets)[b.net().localPlayerId()];
  d_.Step(120);
  EXPECT_EQ((*lostTargets)[b.net().localPlayerId()], received);
  EXPECT_LE(received, static_cast<int>((bound + 0.5f) / 0.02f));
}

// The other device shows its own press and placement at once, before the master client has
// answered, and both devices end the same.
TEST_F(MatchPlay, TheOtherDeviceShowsItsOwnPressAndPlacementBeforeTheMasterAnswers) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* item = ItemsWithId(b, 30).front();
  const int view = ViewOf(item);
  b.Use();
  const int side = ViewOf(b.gm().player2.get());
  PressFor(*item, side);
  // Held here at once: gravity off, the streamed copy set aside.
  EXPECT_TRUE(Device::Online(*item).predicting());
  EXPECT_FALSE(item->rigidbody->useGravity());
  EXPECT_EQ(item->player.get(), b.gm().player2.get());
  // Released over the table before any answer: it is placed on this device's table at once.
  Device::Online(*item).HandleMouseUpOnline_RPC(side, true);
  EXPECT_EQ(ViewOf(b.gm().player2->object1.get()), view);
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), view);
  EXPECT_FALSE(Device::Online(*item).predicting());
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// A placement shown ahead of a press the master client refuses is taken back.
TEST_F(MatchPlay, APlacementShownAheadOfARefusedPressIsTakenBack) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* held = ItemsWithId(a, 31).front();
  const int view = ViewOf(held);
  a.Use();
  Device::Online(*held).HandleMouseDownOnline_RPC(ViewOf(a.gm().player1.get()));
  StepAloneUnpaced(b, 60);  // B has not heard of A's press when it presses
  b.Use();
  Object* itemB = b.ItemByView(view);
  PressFor(*itemB, ViewOf(b.gm().player2.get()));
  Device::Online(*itemB).HandleMouseUpOnline_RPC(ViewOf(b.gm().player2.get()), true);
  ASSERT_EQ(ViewOf(b.gm().player2->object1.get()), view);  // shown ahead
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_FALSE(dev->gm().player2->object1);
    EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, ViewOf(dev->gm().player1.get()));
  }
  EXPECT_FALSE(Device::Online(*itemB).predicting());
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// Two quick releases by the other device, the second before the master client has confirmed the
// first: both show on its table at once, and the pair completes for its side on both devices.
TEST_F(MatchPlay, ASecondReleaseBesideAnUnconfirmedFirstIsShownAheadToo) {
  Device& a = d_.a();
  Device& b = d_.b();
  std::vector<Object*> pair = ItemsWithId(b, 30);
  ASSERT_EQ(pair.size(), 2u);
  const int side = ViewOf(b.gm().player2.get());
  b.Use();
  for (Object* item : pair) {
    PressFor(*item, side);
    Device::Online(*item).HandleMouseUpOnline_RPC(side, true);
  }
  EXPECT_EQ(b.gm().player2->object1.get(), pair[0]);
  EXPECT_EQ(b.gm().player2->object2.get(), pair[1]);  // shown ahead, beside an unconfirmed first
  ASSERT_TRUE(d_.RunUntil([&] { return ItemsWithId(a, 30).empty() && ItemsWithId(b, 30).empty(); }, 600));
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(dev->gm().listIDDestroy, std::vector<int32_t>{30});
    EXPECT_EQ(dev->gm().player2->score, 1);
    EXPECT_FALSE(dev->gm().player2->object1);
  }
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// The first of two placements shown ahead is refused (the master client's side pressed it
// earlier): the second leaves the table with it and ends in the first slot, as on the master.
TEST_F(MatchPlay, ARefusedFirstPlacementTakesTheSecondShownBesideItWithIt) {
  Device& a = d_.a();
  Device& b = d_.b();
  std::vector<Object*> pairA = ItemsWithId(a, 31);
  ASSERT_EQ(pairA.size(), 2u);
  const int firstView = ViewOf(pairA[0]);
  const int secondView = ViewOf(pairA[1]);
  a.Use();
  Device::Online(*pairA[0]).HandleMouseDownOnline_RPC(ViewOf(a.gm().player1.get()));
  StepAloneUnpaced(b, 60);  // B has not heard of A's press when it presses
  b.Use();
  const int side = ViewOf(b.gm().player2.get());
  for (const int view : {firstView, secondView}) {
    Object* item = b.ItemByView(view);
    PressFor(*item, side);
    Device::Online(*item).HandleMouseUpOnline_RPC(side, true);
  }
  ASSERT_EQ(ViewOf(b.gm().player2->object2.get()), secondView);  // both shown ahead
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), secondView);
    EXPECT_FALSE(dev->gm().player2->object2);
    EXPECT_EQ(Device::Online(*dev->ItemByView(firstView)).holderViewId, ViewOf(dev->gm().player1.get()));
  }
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// The other device presses an item while the master client's side holds it, and that hold
// ends before the press arrives: the press did not happen on either device (the other device
// heard of the earlier hold first and let go), so the item stays off the second side's table.
TEST_F(MatchPlay, APressMadeDuringAHoldThatEndedBeforeItArrivedDoesNotHappen) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* held = ItemsWithId(a, 32).front();
  const int view = ViewOf(held);
  a.Use();
  PressFor(*held, ViewOf(a.gm().player1.get()));
  StepAloneUnpaced(b, 60);  // B has not heard of A's press when it presses
  b.Use();
  Object* itemB = b.ItemByView(view);
  PressFor(*itemB, ViewOf(b.gm().player2.get()));
  Device::Online(*itemB).HandleMouseUpOnline_RPC(ViewOf(b.gm().player2.get()), true);
  StepAloneUnpaced(b, 30);  // well after B's press on the shared clock, and before A has received it
  a.Use();
  Device::Online(*held).HandleMouseUpOnline_RPC(ViewOf(a.gm().player1.get()), false);
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_FALSE(dev->gm().player2->object1) << (dev == &a ? "master" : "other");
    EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, 0);
  }
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// The other device lets an item go and picks it up again before the master client's echo of the
// release has come back: the new press is held at once, and both devices end with it held.
TEST_F(MatchPlay, TheOtherDeviceCanPickAnItemUpAgainWhileItsReleaseIsOnItsWay) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* item = ItemsWithId(b, 33).front();
  const int view = ViewOf(item);
  const int side = ViewOf(b.gm().player2.get());
  b.Use();
  PressFor(*item, side);
  ASSERT_TRUE(d_.RunUntil([&] { return Device::Online(*item).granted(); }, 300));
  b.Use();
  Device::Online(*item).HandleMouseUpOnline_RPC(side, false);
  PressFor(*item, side);
  EXPECT_TRUE(Device::Online(*item).localHold);  // held again at once
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, side);
  EXPECT_TRUE(Device::Online(*item).granted());
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// The master client destroys only a pair that lies complete on its own table: a report of a
// pair it does not hold leaves the items alone.
TEST_F(MatchPlay, AReportOfAPairTheMasterDoesNotHoldDestroysNothing) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* item = ItemsWithId(a, 40).front();
  const int view = ViewOf(item);
  PlayOntoOwnTable(a, *item);
  ASSERT_TRUE(d_.Settle());
  ASSERT_EQ(ViewOf(a.gm().player1->object1.get()), view);
  b.Use();
  Device::Online(*b.ItemByView(view)).HandleDestroy_RPC(ViewOf(b.gm().player1.get()), 40);
  d_.Step(120);
  for (Device* dev : {&a, &b}) {
    EXPECT_NE(dev->ItemByView(view), nullptr);
    EXPECT_EQ(ViewOf(dev->gm().player1->object1.get()), view);
  }
}

// An item let go far beyond the walls would fall off the world: the master client puts it back
// above the heap, and the other device follows.
TEST_F(MatchPlay, AnItemLetGoFarBeyondTheWallsComesBackAboveTheHeap) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* item = ItemsWithId(a, 41).front();
  const int view = ViewOf(item);
  a.Use();
  Device::Online(*item).HandleMouseDownOnline_RPC(ViewOf(a.gm().player1.get()));
  item->gameObject().SetPosition(rt::Vec3(-18.0f, 0.5f, -60.0f));
  Device::Online(*item).HandleMouseUpOnline_RPC(ViewOf(a.gm().player1.get()), false);
  const rt::Vec3 spawn = a.gm().spawnTransform->position();
  EXPECT_LT(glm::distance(item->gameObject().position(), spawn), 0.01f);
  ASSERT_TRUE(d_.RunUntil(
      [&] {
        const Object* copy = b.ItemByView(view);
        const rt::Vec3 p = copy->gameObject().position();
        return std::abs(p.x) < 5.0f && std::abs(p.z) < 5.0f && p.y > -1.0f;
      },
      300));
}

}  // namespace
}  // namespace quorbit::testing
