// The room: master client and its migration, leaving, connection states by name.
#include "net_fixture.h"

namespace nettest {
namespace {

// Follows players as they join, leave and reconnect, and checks the room each remaining client
// sees. The devices log their notifications as text in events, so a test can check both the
// current state and the order in which things were reported. Actions such as Disconnect are asked
// for at once and their effects on others are awaited by pumping. Some tests also subscribe their
// own handlers, to read the state at the moment a notification runs.
TEST(Room, MasterIsTheCreatorAndPassesToTheLongestPresentWhenItLeaves) {
  TestServer server;
  Device a(server.port()), b(server.port()), c(server.port());
  MeetInRoom(a, b, 3);
  StartMatchmaking(c, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net().inRoom() && b.net().currentRoom()->playerCount() == 3; }));
  // Taken while all three are in the room, because a's id is still needed for the checks after it
  // has left.
  const int ida = a.net().localPlayerId(), idb = b.net().localPlayerId(), idc = c.net().localPlayerId();
  EXPECT_TRUE(a.net().isMasterClient());
  EXPECT_EQ(c.net().currentRoom()->masterClientId, ida);
  // The list is in order of joining, and that order decides the next master: when ida goes, [ida,
  // idb, idc] becomes [idb, idc] and idb takes over.
  EXPECT_EQ(c.net().currentRoom()->players, (std::vector<int>{ida, idb, idc}));

  a.net().Disconnect();
  // Waits for the master notice alone; the checks below then expect the left notice and the
  // shortened list to be there already.
  ASSERT_TRUE(PumpUntil(
      {&a, &b, &c}, [&] { return b.Got("master " + std::to_string(idb)) && c.Got("master " + std::to_string(idb)); }));
  for (Device* d : {&b, &c}) {
    EXPECT_TRUE(d->Got("left " + std::to_string(ida)));
    EXPECT_EQ(d->net().currentRoom()->players, (std::vector<int>{idb, idc}));
    EXPECT_EQ(d->net().currentRoom()->masterClientId, idb);
  }
  EXPECT_TRUE(b.net().isMasterClient());
  EXPECT_FALSE(c.net().isMasterClient());

  b.net().Disconnect();
  ASSERT_TRUE(PumpUntil({&b, &c}, [&] { return c.net().isMasterClient(); }));
  EXPECT_EQ(c.net().currentRoom()->players, (std::vector<int>{idc}));
}

TEST(Room, ALeavingClientIsSeenAtOnceAfterEverythingItSent) {
  TestServer server;
  Device a(server.port()), b(server.port());
  MakeSceneView(a, 7, {"Step"});
  rt::NetworkView& bv = MakeSceneView(b, 7, {"Step"});
  MeetInRoom(a, b);
  const int idb = b.net().localPlayerId();
  // Starts at -1, which no player count can be, so a handler that did not run is told apart from a
  // wrong count.
  int listAtNotice = -1;
  a.Keep(a.net().onPlayerLeftRoom.Subscribe([&](int) { listAtNotice = a.net().currentRoom()->playerCount(); }));
  for (int i = 0; i < 50; ++i) bv.Rpc("Step", rt::RpcTarget::All, {i});
  b.net().Disconnect();  // in the same frame: nothing queued may be lost
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.Got("left " + std::to_string(idb)); }));
  std::vector<std::string> calls;
  // Stops at the left notice, so a call that arrived after it is not collected and the count of 50
  // below would fail.
  for (const auto& e : a.events) {
    if (e.rfind("call ", 0) == 0) calls.push_back(e);
    if (e == "left " + std::to_string(idb)) break;
  }
  ASSERT_EQ(calls.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(calls[i], "call Step from " + std::to_string(idb) + ": " + std::to_string(i));
  EXPECT_EQ(listAtNotice, 1);           // the list shrank before the notice
  EXPECT_FALSE(a.GotPrefix("master"));  // the master stayed
  EXPECT_TRUE(PumpUntil({&b}, [&] { return b.Got("disconnected DisconnectByClientLogic"); }));
  EXPECT_EQ(b.net().connectionStateName(), "Disconnected");
}

TEST(Room, ConnectionStatesByName) {
  TestServer server;
  Device a(server.port());
  // Starts with the state before connecting. The note helper appends only on a change, so polling
  // the same state over many frames adds one entry.
  std::vector<std::string> seen{a.net().connectionStateName()};
  const auto note = [&] {
    if (seen.back() != a.net().connectionStateName()) seen.push_back(a.net().connectionStateName());
  };
  std::vector<std::string> inHandlers;  // the state while each notification runs
  a.Keep(a.net().onConnectedToMaster.Subscribe([&] { inHandlers.push_back(a.net().connectionStateName()); }));
  a.Keep(a.net().onJoinRandomFailed.Subscribe(
      [&](rt::NetError, const std::string&) { inHandlers.push_back(a.net().connectionStateName()); }));
  a.Keep(a.net().onJoinedRoom.Subscribe([&] { inHandlers.push_back(a.net().connectionStateName()); }));
  StartMatchmaking(a);
  // Noted before the first pump, so the connecting state is caught even if the first frame already
  // moves past it.
  note();
  ASSERT_TRUE(PumpUntil({&a}, [&] {
    note();
    return a.net().inRoom();
  }));
  // No room exists yet, so the random join fails first. During that notice the state is back at
  // ConnectedToMaster, and the third entry comes from the room then created.
  EXPECT_EQ(inHandlers, (std::vector<std::string>{"ConnectedToMaster", "ConnectedToMaster", "Joined"}));
  a.net().Disconnect();
  note();
  // Notes before testing, so the final Disconnected is recorded in the same pass that ends the
  // wait.
  ASSERT_TRUE(PumpUntil({&a}, [&] {
    note();
    return a.net().connectionState() == rt::ClientState::Disconnected;
  }));
  // Between frames (the handlers above ask for the room at once, so ConnectedToMaster passes inside one).
  EXPECT_EQ(seen, (std::vector<std::string>{"PeerCreated", "ConnectingToMasterserver", "Joining", "Joined",
                                            "Disconnecting", "Disconnected"}));
  EXPECT_FALSE(a.net().isConnected());
  EXPECT_FALSE(a.net().inRoom());
  EXPECT_EQ(a.net().currentRoom(), nullptr);
}

TEST(Room, AutoJoinLobbyReportsTheLobbyInsteadOfTheMaster) {
  TestServer server;
  Device a(server.port());
  a.net().SetAutoJoinLobby(true);
  ASSERT_TRUE(a.net().Connect("1.2"));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.Got("lobby"); }));
  // With auto-join on, the lobby notice replaces the connected one, so code waiting for
  // onConnectedToMaster alone would not go on.
  EXPECT_FALSE(a.Got("connected"));
  EXPECT_EQ(a.net().connectionStateName(), "JoinedLobby");
  ASSERT_TRUE(a.net().CreateRoom(rt::RoomOptions{}));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  EXPECT_EQ(a.net().currentRoom()->maxPlayers, 16);  // 0 asks for the server's limit
}

TEST(Room, ConnectingTwiceIsRefusedAndReconnectingAfterADisconnectWorks) {
  TestServer server;
  Device a(server.port()), b(server.port());
  MeetInRoom(a, b);
  EXPECT_FALSE(b.net().Connect("1.2"));
  b.net().Disconnect();
  // Checked without pumping: the local side has to leave the room as soon as Disconnect returns.
  EXPECT_FALSE(b.net().inRoom());
  // Straight back in, as the game does when a match is restarted.
  b.events.clear();
  StartMatchmaking(b);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom() && a.net().currentRoom()->playerCount() == 2; }));
  // The same name shows that b came back to a's room and did not end up in a new one of its own.
  EXPECT_EQ(b.net().currentRoom()->name, a.net().currentRoom()->name);
  EXPECT_FALSE(b.GotPrefix("disconnected"));  // the old connection's goodbye is not reported to the new one
}

}  // namespace
}  // namespace nettest
