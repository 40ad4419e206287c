// Room set-up on two devices: sides, labels, announcements, the master's pour, the player
// count and the start sequence.
#include <gtest/gtest.h>

#include <set>

#include "online/online_fixture.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace quorbit::testing {
namespace {

TEST(RoomSetup, MasterPlaysTheFirstSideAndBothDevicesLabelTheirOwnSide) {
  TwoDevices d;
  ASSERT_TRUE(d.StartMatch());
  Device& a = d.a();
  Device& b = d.b();

  a.Use();
  EXPECT_TRUE(a.net().isMasterClient());
  EXPECT_EQ(a.gm().mainPlayer, a.gm().player1);
  EXPECT_EQ(a.gm().namePlayer1Text->text, "YOU");
  EXPECT_EQ(a.gm().namePlayer2Text->text, "ENEMY");
  EXPECT_TRUE(a.side1().isMainPlayer);
  EXPECT_FALSE(a.side2().isMainPlayer);
  EXPECT_EQ(a.gm().idPlayer, 2);

  b.Use();
  EXPECT_FALSE(b.net().isMasterClient());
  EXPECT_EQ(b.gm().mainPlayer, b.gm().player2);
  EXPECT_EQ(b.gm().namePlayer2Text->text, "YOU");
  EXPECT_EQ(b.gm().namePlayer1Text->text, "ENEMY");
  EXPECT_TRUE(b.side2().isMainPlayer);
  EXPECT_FALSE(b.side1().isMainPlayer);
  EXPECT_EQ(b.gm().idPlayer, 2);

  // Each device shows only its own side's release volume.
  EXPECT_TRUE(a.gm().listTriggerPlayer1[0]->activeSelf());
  EXPECT_FALSE(a.gm().listTriggerPlayer2[0]->activeSelf());
  EXPECT_FALSE(b.gm().listTriggerPlayer1[0]->activeSelf());
  EXPECT_TRUE(b.gm().listTriggerPlayer2[0]->activeSelf());
}

TEST(RoomSetup, ClientsJoiningAtOnceStillTakeDifferentSides) {
  // A's messages take 0.4 s to reach the server, so B joins and finishes its 0.5 s wait before
  // A's announcement exists in the room.
  rt::NetworkSimulation slowSend;
  slowSend.enabled = true;
  slowSend.outgoingLagMs = 400;
  TwoDevices d(slowSend, rt::NetworkSimulation{});
  d.SetPaced(true);
  d.a().LoadOnlineScene();
  ASSERT_TRUE(d.RunUntil([&] { return d.a().net().inRoom(); }));
  d.b().LoadOnlineScene();
  ASSERT_TRUE(d.RunUntil([&] { return d.b().net().inRoom(); }));
  ASSERT_TRUE(d.RunUntil([&] { return d.a().gm().mainPlayer && d.b().gm().mainPlayer; }));
  EXPECT_EQ(d.b().gm().idPlayer, 1);  // its own announcement only: it heard none before
  EXPECT_EQ(d.a().gm().mainPlayer, d.a().gm().player1);
  EXPECT_EQ(d.b().gm().mainPlayer, d.b().gm().player2);
  ASSERT_TRUE(d.RunUntil([&] { return d.a().gm().idPlayer == 2 && d.b().gm().idPlayer == 2; }));
}

TEST(RoomSetup, OnlyTheMasterPoursTheHundredAndTwoRoomObjects) {
  TwoDevices d;
  Device& a = d.a();
  Device& b = d.b();
  a.LoadOnlineScene();
  // Alone in its room, the master pours the whole heap.
  for (int i = 0; i < 1200 && a.Items().size() < 102; ++i) a.Step(TwoDevices::kFrame);
  ASSERT_EQ(a.Items().size(), 102u);
  EXPECT_EQ(a.gm().statusGame, StatusGame::SearchingForPlayer);
  EXPECT_EQ(RoomNetworkManager::Instance->countPlayer, 1);

  b.LoadOnlineScene();
  ASSERT_TRUE(d.RunUntil([&] { return b.gm().statusGame == StatusGame::Start; }));
  d.Step(120);
  // B made none of its own: both hold the same 102 room objects, two of every id 0..50.
  for (Device* dev : {&a, &b}) {
    const std::vector<Object*> items = dev->Items();
    ASSERT_EQ(items.size(), 102u);
    std::multiset<int> ids;
    std::set<int> views;
    for (Object* o : items) {
      const rt::NetworkView* v = o->GetComponent<rt::NetworkView>();
      ASSERT_NE(v, nullptr);
      EXPECT_TRUE(v->isRoomObject());
      ids.insert(o->id);
      views.insert(v->viewId());
    }
    for (int id = 0; id <= 50; ++id) EXPECT_EQ(ids.count(id), 2u) << id;
    EXPECT_EQ(views.size(), 102u);
  }
  std::set<int> viewsA, viewsB;
  for (Object* o : a.Items()) viewsA.insert(o->GetComponent<rt::NetworkView>()->viewId());
  for (Object* o : b.Items()) viewsB.insert(o->GetComponent<rt::NetworkView>()->viewId());
  EXPECT_EQ(viewsA, viewsB);
  EXPECT_EQ(a.gm().maxIDObject, 50);
  EXPECT_EQ(b.gm().maxIDObject, 50);
}

TEST(RoomSetup, CountsPlayersAfterFortyMillisecondsOfSearching) {
  TwoDevices d;
  Device& a = d.a();
  a.LoadOnlineScene();
  ASSERT_TRUE(d.RunUntil([&] { return a.gm().statusGame == StatusGame::SearchingForPlayer; }));
  // The frame that moved to searching counted nothing yet; 0.04 s of searching later it counts.
  a.Use();
  EXPECT_EQ(RoomNetworkManager::Instance->countPlayer, 0);
  a.Step(0.02f);
  a.Use();
  EXPECT_EQ(RoomNetworkManager::Instance->countPlayer, 0);
  a.Step(0.03f);
  a.Use();
  EXPECT_EQ(RoomNetworkManager::Instance->countPlayer, 1);
  // The match controller shows the count it read at the start of the frame.
  a.Step(0.01f);
  EXPECT_EQ(a.gm().statusNetworkText->text.rfind("SEARCHING FOR PLAYER [1/2]", 0), 0u) << a.gm().statusNetworkText->text;
}

TEST(RoomSetup, StartSequenceShowsReadyForTwoSecondsThenStartForHalfASecond) {
  TwoDevices d;
  Device& a = d.a();
  Device& b = d.b();
  a.LoadOnlineScene();
  for (int i = 0; i < 1200 && a.Items().size() < 102; ++i) a.Step(TwoDevices::kFrame);
  b.LoadOnlineScene();
  ASSERT_TRUE(d.RunUntil([&] { return b.gm().statusGame == StatusGame::Start; }));
  // B's sequence starts in the frame after its move to Start; follow it at 100 frames a second.
  const float dt = 0.01f;
  b.Step(dt);
  rt::Text* status = b.gm().statusNetworkText.get();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text, "READY!");
  EXPECT_FLOAT_EQ(status->fontSize, 48.0f);
  EXPECT_FALSE(b.gm().timeSearchingText->gameObject().parent()->activeSelf());
  double readyAt = b.engine().time().time, startAt = -1, playingAt = -1;
  for (int i = 0; i < 400 && playingAt < 0; ++i) {
    b.Step(dt);
    a.Step(dt);
    b.Use();
    const double now = b.engine().time().time;
    if (startAt < 0 && status->text == "START!") startAt = now;
    if (b.gm().statusGame == StatusGame::Playing) playingAt = now;
  }
  ASSERT_GT(startAt, 0);
  ASSERT_GT(playingAt, 0);
  EXPECT_NEAR(startAt - readyAt, 2.0, 0.015);
  EXPECT_NEAR(playingAt - startAt, 0.5, 0.015);
  EXPECT_FLOAT_EQ(status->fontSize, 48.0f);
  EXPECT_FALSE(status->gameObject().parent()->activeSelf());
  EXPECT_FALSE(b.gm().buttonExitGame->activeSelf());
}

}  // namespace
}  // namespace quorbit::testing
