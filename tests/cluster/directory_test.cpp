// The room directory's promises, held by both implementations alike: in memory, and in a real
// redis-server started for the test.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "cluster/cluster_fixture.h"
#include "net/directory_memory.h"
#include "net/directory_redis.h"
#include "net/seat_token.h"

namespace clustertest {
namespace {

// This version goes into the creations, reservations and claims of these tests, and a claim naming
// "9.9" against it is refused as WrongVersion.
const std::string kVersion = "1.2";
// Endpoints are plain text here: a seat's endpoint is compared with these strings as a whole, and
// the tests in this suite talk to the directory alone, never to a server at these ports.
const std::string kHostA = "127.0.0.1:41001";
const std::string kHostB = "127.0.0.1:41002";

// Two seats mean that the creator plus one reservation fill the room, which the NoMatch checks
// count on. "unlisted" is deliberately missing from lobbyKeys, so a claim has to return properties
// that matchmaking was not asked about.
net::CreateRoom RoomOfTwo() {
  net::CreateRoom c;
  c.maxPlayers = 2;
  c.properties = {{kModeKey, kModeKey}, {"unlisted", "x"}};
  c.lobbyKeys = {kModeKey};
  return c;
}

// A room of two of a kind of its own (one more listed property), which a random join of the
// mode key still finds: a create of the same kind would take a seat in the first one instead.
net::CreateRoom RoomOfTwoTagged(const std::string& tag) {
  net::CreateRoom c = RoomOfTwo();
  c.properties.push_back({"tag", tag});
  c.lobbyKeys.push_back("tag");
  return c;
}

// Mirrors RoomOfTwo: same size and same listed property, so a refusal to match comes from the
// room's seats, creator or host and not from the filter.
net::JoinRandom JoinTwo(rt::MatchmakingMode mode = rt::MatchmakingMode::FillRoom) {
  net::JoinRandom j;
  j.expectedMaxPlayers = 2;
  j.mode = static_cast<uint8_t>(mode);
  j.expected = {{kModeKey, kModeKey}};
  return j;
}

// Dereferences the optional at once, so it presumes that a token could be made. Tests that pass
// Token() straight into a reservation later claim with the token carried by the returned seat.
net::SeatToken Token() { return *net::NewSeatToken(); }

// Makes directories of one kind: several views of one shared directory (like several masters).
class DirectoryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "redis") {
      redis_ = std::make_unique<RedisServer>(scratch_);
      ASSERT_TRUE(redis_->Start());
    } else {
      memory_ = std::make_shared<net::MemoryDirectory>(clock_.source());
    }
  }
  std::shared_ptr<net::Directory> Open() {
    if (memory_) return memory_;
    return std::make_shared<net::RedisDirectory>(redis_->address(), [](std::string_view) {});
  }
  void Register(net::Directory& d, const std::string& host, uint32_t ttlMs = 5000, bool draining = false) {
    ASSERT_TRUE(d.PublishHost({host, 0, 0, draining}, ttlMs));
  }
  // `host` beats once more, briefly, and then stops; the test goes on once that beat ran out on
  // the directory's own clock: skipped past in memory, watched on Redis (its key expires).
  void LastBeatRunsOut(net::Directory& d, const std::string& host) {
    constexpr uint32_t kLastBeatMs = 50;
    Register(d, host, kLastBeatMs);
    if (memory_) {
      clock_.Skip(std::chrono::milliseconds(kLastBeatMs + 1));
    } else {
      EXPECT_TRUE(WaitUntil([&] { return redis_->Command({"EXISTS", "quorbit:host:" + host}) == "0"; }, 30));
    }
  }
  // Creates a room and takes its creator's seat, as the creator's game server does.
  net::RoomRecord MakeRoom(net::Directory& d, const std::string& name) {
    const auto token = Token();
    const auto r = d.CreateAndReserve(name, kVersion, RoomOfTwoTagged(name), 2, token);
    EXPECT_EQ(r.status, net::DirectoryStatus::Ok);
    const auto claim = d.ClaimSeat(token, name, r.seat.endpoint, kVersion);
    EXPECT_FALSE(claim.refusal.has_value());
    return claim.room;
  }

  Scratch scratch_;
  std::unique_ptr<RedisServer> redis_;
  SkippableClock clock_;  // the in-memory directory's
  std::shared_ptr<net::MemoryDirectory> memory_;
};

// Counts the seats of one room through two views: a creator who is in (1) plus one reservation (1)
// makes 2 of 2, so the next request gets NoMatch although the second seat was never claimed.
TEST_P(DirectoryTest, ACreatedRoomIsFoundOnlyOnceItsCreatorIsInAndNeverOverfills) {
  auto master1 = Open();
  auto master2 = Open();
  Register(*master1, kHostA);
  const auto creator = Token();
  const auto made = master1->CreateAndReserve("room-1", kVersion, RoomOfTwo(), 2, creator);
  ASSERT_EQ(made.status, net::DirectoryStatus::Ok);
  EXPECT_EQ(made.seat.endpoint, kHostA);
  // Until the creator sits in it, nobody else finds the room (the creator is its master client).
  EXPECT_EQ(master2->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  const auto claimed = master1->ClaimSeat(creator, "room-1", kHostA, kVersion);
  ASSERT_FALSE(claimed.refusal.has_value());
  EXPECT_EQ(claimed.room.maxPlayers, 2);
  EXPECT_EQ(claimed.room.properties, RoomOfTwo().properties);
  EXPECT_EQ(claimed.room.lobbyKeys, RoomOfTwo().lobbyKeys);
  // The second seat goes to exactly one of two masters asking at once.
  const auto second = master2->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
  ASSERT_EQ(second.status, net::DirectoryStatus::Ok);
  EXPECT_EQ(second.seat.roomName, "room-1");
  EXPECT_EQ(master1->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  // Other versions, sizes and properties never meet it.
  auto other = JoinTwo();
  other.expected = {{kModeKey, "another"}};
  EXPECT_EQ(master1->ReserveRandom(kVersion, other, Token(), 0).status, net::DirectoryStatus::NoMatch);
}

// Two players who both found no room ask to create at once, through two masters: the second
// takes the seat left in the first one's room, even before its creator is in; a third makes a
// room of its own. Rooms of other kinds and rooms on a draining host are never joined this way.
TEST_P(DirectoryTest, CreatesOfOneKindShareARoomEvenBeforeItsCreatorIsIn) {
  auto master1 = Open();
  auto master2 = Open();
  Register(*master1, kHostA);
  const auto first = Token(), second = Token();
  const auto a = master1->CreateAndReserve("room-a", kVersion, RoomOfTwo(), 2, first);
  const auto b = master2->CreateAndReserve("room-b", kVersion, RoomOfTwo(), 2, second);
  ASSERT_EQ(a.status, net::DirectoryStatus::Ok);
  ASSERT_EQ(b.status, net::DirectoryStatus::Ok);
  EXPECT_EQ(a.seat.roomName, "room-a");
  EXPECT_EQ(b.seat.roomName, "room-a");
  EXPECT_EQ(b.seat.endpoint, kHostA);
  // Random joins still see it only once somebody is in; it is full by its two seats anyway.
  EXPECT_EQ(master1->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  EXPECT_EQ(master2->CreateAndReserve("room-c", kVersion, RoomOfTwo(), 2, Token()).seat.roomName, "room-c");
  // Either may claim first; both get in, and the room never takes a third.
  EXPECT_FALSE(master1->ClaimSeat(second, "room-a", kHostA, kVersion).refusal.has_value());
  const auto last = master2->ClaimSeat(first, "room-a", kHostA, kVersion);
  ASSERT_FALSE(last.refusal.has_value());
  EXPECT_EQ(last.room.players, 2u);
  // Another size, version or listed value makes a room of its own.
  net::CreateRoom three = RoomOfTwo();
  three.maxPlayers = 3;
  EXPECT_EQ(master1->CreateAndReserve("room-3", kVersion, three, 3, Token()).seat.roomName, "room-3");
  EXPECT_EQ(master1->CreateAndReserve("room-v", "9.9", RoomOfTwo(), 2, Token()).seat.roomName, "room-v");
  EXPECT_EQ(master1->CreateAndReserve("room-t", kVersion, RoomOfTwoTagged("t"), 2, Token()).seat.roomName, "room-t");
  // A waiting room whose host drains hands out no more seats: the next create goes elsewhere.
  Register(*master1, kHostB);
  Register(*master1, kHostA, 5000, true);
  const auto moved = master1->CreateAndReserve("room-d", kVersion, RoomOfTwo(), 2, Token());
  EXPECT_EQ(moved.seat.roomName, "room-d");
  EXPECT_EQ(moved.seat.endpoint, kHostB);
}

TEST_P(DirectoryTest, ATokenIsAdmittedOnceForItsRoomAndHostBeforeItExpires) {
  auto d = Open();
  Register(*d, kHostA);
  Register(*d, kHostB, 5000, true);  // draining: takes nothing new, so every room lands on A
  MakeRoom(*d, "room-1");
  const auto reserve = [&] {
    const auto r = d->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
    EXPECT_EQ(r.status, net::DirectoryStatus::Ok);
    return r.seat;
  };
  // A forged token, a foreign host or room, another version: refused and the seat stays reserved.
  const auto seat = reserve();
  EXPECT_EQ(d->ClaimSeat(Token(), "room-1", kHostA, kVersion).refusal, net::SeatRefusal::Unknown);
  EXPECT_EQ(d->ClaimSeat(seat.token, "room-1", kHostB, kVersion).refusal, net::SeatRefusal::Foreign);
  EXPECT_EQ(d->ClaimSeat(seat.token, "room-2", kHostA, kVersion).refusal, net::SeatRefusal::Foreign);
  EXPECT_EQ(d->ClaimSeat(seat.token, "room-1", kHostA, "9.9").refusal, net::SeatRefusal::WrongVersion);
  const auto ok = d->ClaimSeat(seat.token, "room-1", kHostA, kVersion);
  EXPECT_FALSE(ok.refusal.has_value());
  EXPECT_EQ(ok.room.players, 2u);
  EXPECT_EQ(d->ClaimSeat(seat.token, "room-1", kHostA, kVersion).refusal, net::SeatRefusal::Used);
  // An unclaimed reservation runs out, and frees its seat.
  MakeRoom(*d, "room-2");
  d->SetReservationMs(150);
  const auto late = reserve();
  EXPECT_EQ(d->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  // Wait for the event itself: the seat comes free again (bounded, however slow the machine).
  net::ReserveResult again;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    again = d->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
  } while (again.status == net::DirectoryStatus::NoMatch && std::chrono::steady_clock::now() < bound &&
           (std::this_thread::yield(), true));
  EXPECT_EQ(again.seat.roomName, "room-2");
  EXPECT_EQ(d->ClaimSeat(late.token, "room-2", kHostA, kVersion).refusal, net::SeatRefusal::Expired);
}

TEST_P(DirectoryTest, RoomsSpreadOverLiveHostsAndADeadHostsRoomsLeaveMatchmaking) {
  auto d = Open();
  Register(*d, kHostA);
  Register(*d, kHostB, 60'000);
  std::map<std::string, int> perHost;
  for (int i = 0; i < 10; ++i) {
    const auto r = d->CreateAndReserve("room-" + std::to_string(i), kVersion, RoomOfTwoTagged(std::to_string(i)), 2,
                                       Token());
    ASSERT_EQ(r.status, net::DirectoryStatus::Ok);
    ++perHost[r.seat.endpoint];
  }
  EXPECT_EQ(perHost[kHostA], 5);
  EXPECT_EQ(perHost[kHostB], 5);
  // A waits for a second player on A; then A stops beating.
  MakeRoom(*d, "on-a");
  LastBeatRunsOut(*d, kHostA);
  for (int i = 0; i < 5; ++i) {
    const auto r = d->CreateAndReserve("after-" + std::to_string(i), kVersion,
                                       RoomOfTwoTagged("after" + std::to_string(i)), 2, Token());
    ASSERT_EQ(r.status, net::DirectoryStatus::Ok);
    EXPECT_EQ(r.seat.endpoint, kHostB);
  }
  const auto join = d->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
  if (join.status == net::DirectoryStatus::Ok) {
    EXPECT_EQ(join.seat.endpoint, kHostB);
  }
  EXPECT_NE(join.seat.roomName, "on-a");
  // With no live host, nothing can be made.
  EXPECT_TRUE(d->RemoveHost(kHostB));
  EXPECT_EQ(d->CreateAndReserve("nowhere", kVersion, RoomOfTwo(), 2, Token()).status, net::DirectoryStatus::NoHost);
}

// Each room has its creator in and one seat open. Requests 0 and 2 go through master1 and request
// 1 through master2, and together they must walk s1, s2, s3 in order of creation.
TEST_P(DirectoryTest, SerialMatchingSharesOneCursorAcrossMasters) {
  auto master1 = Open();
  auto master2 = Open();
  Register(*master1, kHostA);
  for (const char* name : {"s1", "s2", "s3"}) MakeRoom(*master1, name);
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) {
    auto& d = i % 2 == 0 ? *master1 : *master2;
    const auto r = d.ReserveRandom(kVersion, JoinTwo(rt::MatchmakingMode::SerialMatching), Token(), 0);
    ASSERT_EQ(r.status, net::DirectoryStatus::Ok);
    order.push_back(r.seat.roomName);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"s1", "s2", "s3"}));
}

// The reservation outlives the removal of its room: new requests find nothing, yet the seat
// already handed out can still be claimed.
TEST_P(DirectoryTest, AnEmptiedRoomWithAReservedSeatWaitsForItsClaim) {
  auto d = Open();
  Register(*d, kHostA);
  const auto room = MakeRoom(*d, "room-1");
  const auto seat = d->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
  ASSERT_EQ(seat.status, net::DirectoryStatus::Ok);
  // The creator leaves before the second player arrives: the host reports the room gone.
  ASSERT_TRUE(d->RemoveRoom(kHostA, "room-1"));
  EXPECT_EQ(d->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  const auto claim = d->ClaimSeat(seat.seat.token, "room-1", kHostA, kVersion);
  ASSERT_FALSE(claim.refusal.has_value());
  // One player, not two: the creator who left is no longer counted.
  EXPECT_EQ(claim.room.players, 1u);
  // The same serial shows that the claim revived the old room and did not make a new one under its
  // name.
  EXPECT_EQ(claim.room.serial, room.serial);
}

// Two seats of one room are claimed at once; the host reports the room after seating the first
// and before it hears of the second. That report must not hand the second seat out again (its
// player is on the way in), but a seat the host did act on and left empty is free again.
TEST_P(DirectoryTest, AHostsReportDoesNotGiveAwayASeatWhoseClaimItHasNotSeen) {
  auto d = Open();
  Register(*d, kHostA);
  const auto first = Token(), second = Token();
  ASSERT_EQ(d->CreateAndReserve("room-1", kVersion, RoomOfTwo(), 2, first).seat.roomName, "room-1");
  ASSERT_EQ(d->CreateAndReserve("room-x", kVersion, RoomOfTwo(), 2, second).seat.roomName, "room-1");
  const auto a = d->ClaimSeat(first, "room-1", kHostA, kVersion);
  const auto b = d->ClaimSeat(second, "room-1", kHostA, kVersion);
  ASSERT_FALSE(a.refusal.has_value());
  ASSERT_FALSE(b.refusal.has_value());
  EXPECT_LT(a.room.claims, b.room.claims);
  net::RoomRecord report = a.room;  // the host has seated the first player only
  report.endpoint = kHostA;
  report.players = 1;
  ASSERT_TRUE(d->PublishRoom(report));
  EXPECT_EQ(d->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  EXPECT_EQ(d->CreateAndReserve("room-2", kVersion, RoomOfTwo(), 2, Token()).seat.roomName, "room-2");
  // The host seats the second player: still full.
  report.claims = b.room.claims;
  report.players = 2;
  ASSERT_TRUE(d->PublishRoom(report));
  EXPECT_EQ(d->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::NoMatch);
  // One of them leaves: the seat is offered again.
  report.players = 1;
  ASSERT_TRUE(d->PublishRoom(report));
  const auto again = d->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
  ASSERT_EQ(again.status, net::DirectoryStatus::Ok);
  EXPECT_EQ(again.seat.roomName, "room-1");
}

TEST_P(DirectoryTest, ADeadHostsRoomsAreForgottenNotKeptForEver) {
  auto d = Open();
  Register(*d, kHostA);
  Register(*d, kHostB, 60'000, true);
  // A full room on A: nothing would ever look at it through matchmaking.
  MakeRoom(*d, "full-on-a");
  ASSERT_EQ(d->ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::Ok);
  LastBeatRunsOut(*d, kHostA);
  // Any live host's next heartbeat sweeps it away.
  Register(*d, kHostB, 60'000, true);
  EXPECT_EQ(d->CreateAndReserve("nowhere", kVersion, RoomOfTwo(), 2, Token()).status, net::DirectoryStatus::NoHost);
  if (memory_) {
    EXPECT_TRUE(memory_->rooms().empty());
  } else {
    EXPECT_EQ(redis_->Command({"EXISTS", "quorbit:room:full-on-a"}), "0");
    EXPECT_EQ(redis_->Command({"EXISTS", "quorbit:hostrooms:" + kHostA}), "0");
    EXPECT_EQ(redis_->Command({"SISMEMBER", "quorbit:allhosts", kHostA}), "0");
  }
}

// A WebSocket player is offered only rooms and hosts it can reach: a host says in its endpoint
// which doors it has. A UDP player is offered any.
TEST_P(DirectoryTest, AWebSocketPlayerIsSeatedOnlyOnHostsWithThatDoor) {
  const std::string hostWs = "127.0.0.1:41003;ws=41803";
  auto d = Open();
  Register(*d, kHostA);
  const auto plainOnA = d->CreateAndReserve("plain-a", kVersion, RoomOfTwo(), 2, Token());
  ASSERT_EQ(plainOnA.seat.endpoint, kHostA);
  MakeRoom(*d, "on-a");  // the oldest room a random join sees, on the host without the door
  EXPECT_EQ(d->CreateAndReserve("nowhere", kVersion, RoomOfTwo(), 2, Token(), true).status, net::DirectoryStatus::NoHost);
  EXPECT_EQ(d->ReserveRandom(kVersion, JoinTwo(), Token(), 0, true).status, net::DirectoryStatus::NoMatch);
  Register(*d, hostWs);
  // A create of the same kind as "plain-a" does not take a seat there: it makes a room on the door's host.
  const auto made = d->CreateAndReserve("plain-ws", kVersion, RoomOfTwo(), 2, Token(), true);
  ASSERT_EQ(made.status, net::DirectoryStatus::Ok);
  EXPECT_EQ(made.seat.roomName, "plain-ws");
  EXPECT_EQ(made.seat.endpoint, hostWs);
  const auto wsRoom = d->CreateAndReserve("ws-1", kVersion, RoomOfTwoTagged("ws-1"), 2, Token(), true);
  ASSERT_EQ(wsRoom.seat.endpoint, hostWs);
  ASSERT_FALSE(d->ClaimSeat(wsRoom.seat.token, "ws-1", hostWs, kVersion).refusal.has_value());
  for (const auto mode :
       {rt::MatchmakingMode::FillRoom, rt::MatchmakingMode::SerialMatching, rt::MatchmakingMode::RandomMatching}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto join = d->ReserveRandom(kVersion, JoinTwo(mode), Token(), 1, true);
    ASSERT_EQ(join.status, net::DirectoryStatus::Ok);
    EXPECT_EQ(join.seat.roomName, "ws-1");
    ASSERT_TRUE(d->ReleaseSeat(join.seat.token));
  }
  // A UDP player still gets the oldest room, on either host.
  const auto udp = d->ReserveRandom(kVersion, JoinTwo(), Token(), 0);
  ASSERT_EQ(udp.status, net::DirectoryStatus::Ok);
  EXPECT_EQ(udp.seat.roomName, "on-a");
}

// Runs every TEST_P above once per kind. The parameter becomes the end of the test name, so it may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, DirectoryTest, ::testing::Values("memory", "redis"),
                         [](const auto& info) { return info.param; });

TEST(RedisDirectory, ReadsItsAddressForms) {
  std::string error;
  const auto tcp = net::ParseRedisAddress("redis://10.0.0.5:6380", error);
  ASSERT_TRUE(tcp);
  EXPECT_EQ(tcp->host, "10.0.0.5");
  EXPECT_EQ(tcp->port, 6380);
  const auto unix = net::ParseRedisAddress("unix:/run/redis/redis.sock", error);
  ASSERT_TRUE(unix);
  EXPECT_EQ(unix->socketPath, "/run/redis/redis.sock");
  // Covers missing parts, ports outside 1 to 65535 (0 and 99999), a foreign scheme and no scheme
  // at all.
  for (const char* bad : {"", "redis://", "redis://h:0", "redis://h:99999", "unix:", "http://h:1", "h:1"})
    EXPECT_FALSE(net::ParseRedisAddress(bad, error)) << bad;
}

// Building the directory needs no running server. An outage shows in the return values, false or
// Unavailable, and the same object must recover twice: from a server not yet started and from one
// stopped midway.
TEST(RedisDirectory, AnUnreachableDirectoryFailsFastAndIsFoundAgainWhenItReturns) {
  Scratch scratch;
  RedisServer redis(scratch);
  std::vector<std::string> log;
  net::RedisDirectory d(redis.address(), [&](std::string_view l) { log.emplace_back(l); });
  EXPECT_FALSE(d.PublishHost({kHostA, 0, 0, false}, 1000));
  EXPECT_EQ(d.ReserveRandom(kVersion, JoinTwo(), Token(), 0).status, net::DirectoryStatus::Unavailable);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.front().find("unreachable"), std::string::npos);
  ASSERT_TRUE(redis.Start());
  // Within the longest backoff it reconnects by itself.
  EXPECT_TRUE(WaitUntil([&] { return d.PublishHost({kHostA, 0, 0, false}, 1000); }, 8));
  // Remembered before the outage, because a successful publish alone would not tell a new
  // connection from the old one; the epoch has to have grown afterwards.
  const uint64_t epoch = d.connectionEpoch();
  redis.Stop();
  EXPECT_FALSE(d.PublishHost({kHostA, 0, 0, false}, 1000));
  ASSERT_TRUE(redis.Start());
  EXPECT_TRUE(WaitUntil([&] { return d.PublishHost({kHostA, 0, 0, false}, 1000); }, 8));
  EXPECT_GT(d.connectionEpoch(), epoch);
}

}  // namespace
}  // namespace clustertest
