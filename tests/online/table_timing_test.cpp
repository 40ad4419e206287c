// When each device's table is free again after a pair, and what a release onto a table that is
// still completing does: the two sides of a match wait the same for their tables, and both
// devices end with the same tables.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online/online_access.h"
#include "online/online_fixture.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"

namespace quorbit::testing {
namespace {

// Presses and releases an item over the device's own table.
void PlayOntoOwnTable(Device& d, Object& item) {
  d.Use();
  const int side = ViewOf(d.gm().mainPlayer.get());
  PressFor(item, side);
  Device::Online(item).HandleMouseUpOnline_RPC(side, true);
}

// Only what this device sends is late.
rt::NetworkSimulation LateOutgoing(int ms) {
  rt::NetworkSimulation s;
  s.enabled = true;
  s.outgoingLagMs = ms;
  return s;
}

// Only what this device receives is late.
rt::NetworkSimulation LateIncoming(int ms) {
  rt::NetworkSimulation s;
  s.enabled = true;
  s.incomingLagMs = ms;
  return s;
}

bool Shown(const Object& o) { return o.gameObject().activeInHierarchy(); }

class TableTiming : public ::testing::Test {
 protected:
  void Start(TwoDevices& d) {
    d.SetPaced(true);
    ASSERT_TRUE(d.StartMatch());
  }
};

// The other device places an item ahead of the master client's answer; the master client's
// own side presses it a moment later, before the other device's earlier press reaches it. The
// master client hands the item over, so the other device's table keeps it all along: a table
// emptied here for a moment would take a release the master client's copy does not.
TEST_F(TableTiming, APlacementShownAheadStaysWhenTheMasterSidePressedTheItemLater) {
  // The other device's press takes 200 ms to reach the master client, whose own side presses
  // the item 150 ms after it: the master client's press is heard there well before the grant.
  TwoDevices d({}, LateOutgoing(200));
  Start(d);
  Device& a = d.a();
  Device& b = d.b();
  Object* item = ItemsWithId(a, 22).front();
  const int view = ViewOf(item);
  b.Use();
  Object* itemB = b.ItemByView(view);
  PlayOntoOwnTable(b, *itemB);
  ASSERT_EQ(ViewOf(b.gm().player2->object1.get()), view);
  StepAlone(b, 150);
  a.Use();
  PressFor(*item, ViewOf(a.gm().player1.get()));
  int framesOffTable = 0;
  for (int i = 0; i < 60; ++i) {
    d.Step();
    if (ViewOf(b.gm().player2->object1.get()) != view) ++framesOffTable;
  }
  EXPECT_EQ(framesOffTable, 0);
  ASSERT_TRUE(d.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), view) << (dev == &a ? "master" : "other");
    EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, 0);
  }
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
}

// The other device's table is free as soon as its own pair completes there: the pair waits out
// of sight for the master client's destruction, which comes a round trip later.
TEST_F(TableTiming, TheOtherDeviceFreesItsTableTheMomentItsPairCompletesThere) {
  TwoDevices d({}, LateIncoming(250));
  Start(d);
  Device& a = d.a();
  Device& b = d.b();
  std::vector<Object*> pair = ItemsWithId(b, 5);
  ASSERT_EQ(pair.size(), 2u);
  for (Object* o : pair) PlayOntoOwnTable(b, *o);
  ASSERT_TRUE(b.gm().player2->object2);
  ASSERT_TRUE(d.RunUntilReal([&] { return !b.gm().player2->object1 && !b.gm().player2->object2; }, 10.0));
  // Free before the destruction has arrived: the pair is still here, out of sight.
  const std::vector<Object*> waiting = ItemsWithId(b, 5);
  ASSERT_EQ(waiting.size(), 2u);
  for (const Object* o : waiting) EXPECT_FALSE(Shown(*o));
  ASSERT_TRUE(d.RunUntilReal([&] { return ItemsWithId(a, 5).empty() && ItemsWithId(b, 5).empty(); }, 10.0));
  ASSERT_TRUE(d.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(dev->gm().listIDDestroy, std::vector<int32_t>{5});
    EXPECT_EQ(dev->gm().player2->score, 1);
  }
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
}

// A pair the other device has finished but whose destruction has not arrived yet is matched:
// the hint does not take it.
TEST_F(TableTiming, TheHintLeavesAPairFinishedHereWhoseDestructionIsOnItsWay) {
  TwoDevices d({}, LateIncoming(400));
  Start(d);
  Device& b = d.b();
  std::vector<Object*> pair = ItemsWithId(b, 7);
  ASSERT_EQ(pair.size(), 2u);
  for (Object* o : pair) PlayOntoOwnTable(b, *o);
  ASSERT_TRUE(d.RunUntilReal([&] { return !b.gm().player2->object2 && !ItemsWithId(b, 7).empty(); }, 10.0));
  ASSERT_FALSE(Shown(*ItemsWithId(b, 7).front()));
  b.Use();
  b.engine().prefs().Set(pref::kHint, 3);
  b.gm().numberHint = 3;
  // Every other id is destroyed already: only 7 is left, and it is finished here.
  std::vector<int32_t> destroyed;
  for (int32_t id = 0; id <= 50; ++id)
    if (id != 7) destroyed.push_back(id);
  b.gm().listIDDestroy = destroyed;
  b.local().HintOnline();
  EXPECT_FALSE(b.local().objectHandle1);
  EXPECT_EQ(b.gm().numberHint, 3);
}

// The master client frees its own table as soon as its pair completes there, without waiting
// for the other device's late copy of the pair to finish.
TEST_F(TableTiming, TheMasterClientDestroysItsPairWithoutWaitingForTheOtherDevicesCopy) {
  TwoDevices d({}, LateIncoming(300));
  Start(d);
  Device& a = d.a();
  Device& b = d.b();
  std::vector<Object*> pair = ItemsWithId(a, 9);
  ASSERT_EQ(pair.size(), 2u);
  const int winsB = b.PlaysOf("Win");
  for (Object* o : pair) PlayOntoOwnTable(a, *o);
  ASSERT_TRUE(d.RunUntilReal([&] { return ItemsWithId(a, 9).empty(); }, 10.0));
  // The other device hears of the releases 300 ms late; its copy of the pair is still moving.
  EXPECT_EQ(b.PlaysOf("Win"), winsB);
  ASSERT_TRUE(d.RunUntilReal([&] { return ItemsWithId(b, 9).empty(); }, 10.0));
  ASSERT_TRUE(d.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(dev->gm().listIDDestroy, std::vector<int32_t>{9});
    EXPECT_EQ(dev->gm().player1->score, 1);
  }
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
}

// The master client's copy of the other device's move onto its table starts from when the
// release was made there (bounded as a press's time is): the pair completes on the master
// client, and counts, as it completes on the other device, not a trip later.
TEST_F(TableTiming, TheMastersCopyOfTheOtherDevicesMoveOntoItsTableStartsFromTheRelease) {
  TwoDevices d({}, LateOutgoing(120));
  Start(d);
  Device& a = d.a();
  Device& b = d.b();
  // Frames from the moment the master client has both items of a pair on a side's table until
  // it has counted the pair for that side.
  const auto framesToCount = [&](Player& side) {
    int frames = 0;
    const int before = side.score;
    EXPECT_TRUE(d.RunUntil(
        [&] {
          ++frames;
          return side.score == before + 1;
        },
        600));
    return frames;
  };
  // The master client's own pair: a whole move and pause.
  std::vector<Object*> own = ItemsWithId(a, 9);
  ASSERT_EQ(own.size(), 2u);
  for (Object* o : own) PlayOntoOwnTable(a, *o);
  const int ownFrames = framesToCount(*a.gm().player1);
  ASSERT_TRUE(d.Settle());
  // The other device's pair, released 120 ms (7 frames) before the master client hears of it.
  std::vector<Object*> pair = ItemsWithId(b, 6);
  ASSERT_EQ(pair.size(), 2u);
  for (Object* o : pair) PlayOntoOwnTable(b, *o);
  ASSERT_TRUE(d.RunUntilReal([&] { return a.gm().player2->object2 != nullptr; }, 10.0));
  const int otherFrames = framesToCount(*a.gm().player2);
  EXPECT_LE(otherFrames, ownFrames - 4) << "own " << ownFrames << ", other " << otherFrames;
  ASSERT_TRUE(d.Settle());
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
}

// An item released over a table whose pair is still completing hangs there and is placed once
// the pair is gone, on both devices (the devices free a table at slightly different moments).
TEST_F(TableTiming, AReleaseOverATableStillCompletingIsPlacedOnceThePairIsGone) {
  TwoDevices d;
  ASSERT_TRUE(d.StartMatch());
  Device& a = d.a();
  Device& b = d.b();
  std::vector<Object*> pair = ItemsWithId(b, 30);
  ASSERT_EQ(pair.size(), 2u);
  for (Object* o : pair) PlayOntoOwnTable(b, *o);
  Object* next = ItemsWithId(b, 31).front();
  const int view = ViewOf(next);
  PlayOntoOwnTable(b, *next);
  ASSERT_TRUE(d.RunUntil([&] { return ItemsWithId(a, 30).empty() && ItemsWithId(b, 30).empty(); }, 600));
  ASSERT_TRUE(d.Settle());
  for (Device* dev : {&a, &b}) {
    EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), view) << (dev == &a ? "master" : "other");
    EXPECT_EQ(dev->gm().player2->score, 1);
  }
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
}

}  // namespace
}  // namespace quorbit::testing
