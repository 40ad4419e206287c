// Matchmaking against a real server: who meets whom.
#include "net_fixture.h"

namespace nettest {
namespace {

// Runs clients against a live server on loopback and checks which room each one ends up in.
// StartMatchmaking connects, asks for a random room and creates one when that fails, so a "random
// failed" event tells a creator from a joiner. One client has to be in its room before the next
// starts, or both could find nothing and create rooms of their own. PumpUntil steps the listed
// devices while it waits, so a test lists those that must stay alive or react.
TEST(Matchmaking, FirstClientCreatesSecondJoinsTheSameRoom) {
  TestServer server;
  ASSERT_TRUE(server.started());
  Device a(server.port()), b(server.port());
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  EXPECT_TRUE(a.Got("random failed"));  // nobody there yet: the room is created
  EXPECT_TRUE(a.net().isMasterClient());
  StartMatchmaking(b);
  // Both sides are waited for: the join reaches b as its own reply and a as a separate
  // notification, so b can be in the room while a still counts one player.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom() && a.net().currentRoom()->playerCount() == 2; }));
  EXPECT_FALSE(b.Got("random failed"));
  EXPECT_FALSE(b.net().isMasterClient());
  EXPECT_EQ(a.net().currentRoom()->name, b.net().currentRoom()->name);
  EXPECT_FALSE(a.net().currentRoom()->name.empty());  // the server named it
  const rt::Room& room = *b.net().currentRoom();
  EXPECT_EQ(room.maxPlayers, 2);
  // Fatal on a wrong size, because the next two lines index element 0.
  ASSERT_EQ(room.customProperties.size(), 1u);
  EXPECT_EQ(room.customProperties[0].first, kModeKey);
  EXPECT_EQ(room.customProperties[0].second, kModeKey);
  EXPECT_EQ(room.players, (std::vector<int>{a.net().localPlayerId(), b.net().localPlayerId()}));
  EXPECT_EQ(room.masterClientId, a.net().localPlayerId());
  EXPECT_TRUE(a.Got("entered " + std::to_string(b.net().localPlayerId())));
  EXPECT_EQ(b.net().connectionStateName(), "Joined");
}

// One parameter row: how b's matchmaking differs from a's defaults of "1.2", kModeKey and 2
// players. Each row changes a single value, so a failure points at the criterion that was ignored.
struct NoMeeting {
  const char* what;
  std::string versionB;
  std::string keyB;
  uint8_t maxB;
};

class ClientsThatNeverMeet : public ::testing::TestWithParam<NoMeeting> {};

TEST_P(ClientsThatNeverMeet, EachGetsARoomOfItsOwn) {
  const NoMeeting& c = GetParam();
  TestServer server;
  Device a(server.port()), b(server.port());
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  StartMatchmaking(b, c.versionB, c.keyB, c.maxB);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom(); })) << c.what;
  EXPECT_TRUE(b.Got("random failed")) << c.what;
  EXPECT_NE(a.net().currentRoom()->name, b.net().currentRoom()->name) << c.what;
  EXPECT_TRUE(b.net().isMasterClient());
  // Gives a late join notification time to reach a. Without the wait, the count of 1 could pass
  // merely because a had not heard yet.
  PumpFor({&a, &b}, 0.05);
  EXPECT_EQ(a.net().currentRoom()->playerCount(), 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Matchmaking, ClientsThatNeverMeet,
                         ::testing::Values(NoMeeting{"another mode key", "1.2", "QuorbitTypeGamePVPSizeRoom3", 2},
                                           NoMeeting{"another max players", "1.2", kModeKey, 3},
                                           NoMeeting{"another game version", "1.3", kModeKey, 2}),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           std::erase(n, ' ');
                           return n;
                         });

// With the default limit of 2, a and b fill the room. The third client sends the same version, key
// and size, which leaves the missing seat as the reason for its failure.
TEST(Matchmaking, AFullRoomIsNotJoined) {
  TestServer server;
  Device a(server.port()), b(server.port()), c(server.port());
  StartMatchmaking(a);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  StartMatchmaking(b);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom(); }));
  StartMatchmaking(c);
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net().inRoom(); }));
  EXPECT_TRUE(c.Got("random failed"));
  EXPECT_NE(c.net().currentRoom()->name, a.net().currentRoom()->name);
  EXPECT_EQ(a.net().currentRoom()->playerCount(), 2);
}

TEST(Matchmaking, AClosedRoomIsNotJoinedAndOnlyTheMasterClosesIt) {
  TestServer server;
  Device a(server.port()), b(server.port()), c(server.port());
  // Three seats for two players keep one free, so c is later turned away by the closed flag and
  // not by a full room.
  StartMatchmaking(a, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  StartMatchmaking(b, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom(); }));
  EXPECT_FALSE(b.net().SetRoomOpen(false));  // not the master
  EXPECT_TRUE(b.net().currentRoom()->isOpen);
  ASSERT_TRUE(a.net().SetRoomOpen(false));
  EXPECT_FALSE(a.net().currentRoom()->isOpen);  // at once on the master
  // b learns of the change from the server, so once b sees it the server has already closed the
  // room. Starting c earlier could let it join first.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.net().currentRoom()->isOpen; }));
  StartMatchmaking(c, "1.2", kModeKey, 3);
  ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return c.net().inRoom(); }));
  EXPECT_TRUE(c.Got("random failed"));
  EXPECT_NE(c.net().currentRoom()->name, a.net().currentRoom()->name);
}

TEST(Matchmaking, PropertiesNotListedForTheLobbyAreNotMatchedOn) {
  TestServer server;
  Device a(server.port()), b(server.port());
  a.net().SetAutoJoinLobby(false);
  ASSERT_TRUE(a.net().Connect("1.2"));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().isConnected(); }));
  rt::RoomOptions o;
  o.maxPlayers = 2;
  o.customRoomProperties = {{"k", "v"}};  // not listed
  ASSERT_TRUE(a.net().CreateRoom(o));
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  b.net().SetAutoJoinLobby(false);
  ASSERT_TRUE(b.net().Connect("1.2"));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().isConnected(); }));
  // Asks for the very property and size the room was created with, so the unlisted key is what
  // prevents the match. The calls are made directly because StartMatchmaking would answer the
  // failure by creating a room.
  ASSERT_TRUE(b.net().JoinRandomRoom({{"k", "v"}}, 2, rt::MatchmakingMode::FillRoom));
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Got("random failed"); }));
  // Shows that the room was joinable all along, so the first failure came from the property.
  ASSERT_TRUE(b.net().JoinRandomRoom({}, 0, rt::MatchmakingMode::FillRoom));  // no expectations: any room
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom(); }));
  EXPECT_EQ(b.net().currentRoom()->name, a.net().currentRoom()->name);
}

TEST(Matchmaking, SerialMatchingHandsOutRoomsInTurnFillRoomTheOldest) {
  TestServer server;
  std::vector<std::unique_ptr<Device>> hosts;
  for (int i = 0; i < 2; ++i) {
    hosts.push_back(std::make_unique<Device>(server.port()));
    Device& h = *hosts.back();
    h.net().SetAutoJoinLobby(false);
    ASSERT_TRUE(h.net().Connect("1.2"));
    ASSERT_TRUE(PumpUntil({&h}, [&] { return h.net().isConnected(); }));
    rt::RoomOptions o;
    o.maxPlayers = 8;
    // A listed tag of its own makes each room a kind of its own (a create of the same kind
    // would take a seat in the first room); a random join of the mode key finds both.
    o.customRoomProperties = {{kModeKey, kModeKey}, {"tag", std::to_string(i)}};
    o.customRoomPropertiesForLobby = {kModeKey, "tag"};
    ASSERT_TRUE(h.net().CreateRoom(o));
    ASSERT_TRUE(PumpUntil({&h}, [&] { return h.net().inRoom(); }));
  }
  const std::string oldest = hosts[0]->net().currentRoom()->name;
  const auto joinWith = [&](rt::MatchmakingMode mode) {
    Device d(server.port());
    d.net().SetAutoJoinLobby(false);
    EXPECT_TRUE(d.net().Connect("1.2"));
    EXPECT_TRUE(PumpUntil({&d, hosts[0].get(), hosts[1].get()}, [&] { return d.net().isConnected(); }));
    EXPECT_TRUE(d.net().JoinRandomRoom({{kModeKey, kModeKey}}, 8, mode));
    EXPECT_TRUE(PumpUntil({&d, hosts[0].get(), hosts[1].get()}, [&] { return d.net().inRoom(); }));
    return d.net().currentRoom() ? d.net().currentRoom()->name : std::string();
  };
  const std::string s1 = joinWith(rt::MatchmakingMode::SerialMatching);
  const std::string s2 = joinWith(rt::MatchmakingMode::SerialMatching);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(joinWith(rt::MatchmakingMode::FillRoom), oldest);
  EXPECT_FALSE(joinWith(rt::MatchmakingMode::RandomMatching).empty());
}

// A value the server would take for a malformed message is refused before it goes out: the
// client stays connected and matchmakes once asked properly (the server used to drop it).
TEST(Matchmaking, AJoinOutsideTheLimitsIsRefusedHereAndTheClientCarriesOn) {
  TestServer server;
  Device d(server.port());
  d.net().SetAutoJoinLobby(false);
  ASSERT_TRUE(d.net().Connect("1.2"));
  ASSERT_TRUE(PumpUntil({&d}, [&] { return d.net().isConnected(); }));
  EXPECT_FALSE(d.net().JoinRandomRoom({{kModeKey, std::string(net::limits::kMaxPropertyValueLength + 1, 'v')}}, 2,
                                      rt::MatchmakingMode::FillRoom));
  rt::RoomOptions tooLong;
  tooLong.customRoomProperties = {{std::string(net::limits::kMaxPropertyKeyLength + 1, 'k'), "v"}};
  EXPECT_FALSE(d.net().CreateRoom(tooLong));
  EXPECT_EQ(d.net().connectionStateName(), "ConnectedToMaster");
  rt::RoomOptions fine;
  fine.customRoomProperties = {{kModeKey, kModeKey}};
  ASSERT_TRUE(d.net().CreateRoom(fine));
  ASSERT_TRUE(PumpUntil({&d}, [&] { return d.net().inRoom(); }));
  EXPECT_FALSE(d.GotPrefix("disconnected"));
  const auto log = server.log();
  EXPECT_FALSE(std::any_of(log.begin(), log.end(),
                           [](const std::string& l) { return l.find("malformed") != std::string::npos; }));
}

}  // namespace
}  // namespace nettest
