// Two whole copies of the game, autoplaying, matched through a master onto a game server on a
// redis-server of the test's own: the match runs to its end as on a single server, whichever
// door (UDP or WebSocket) each player came through.
#include <gtest/gtest.h>

#include <regex>

#include "cluster/cluster_fixture.h"

namespace clustertest {
namespace {

using quorbit::testing::ReadMatchOutcome;

/// The autoplayed games of one cluster, all writing into its scratch directory.
class Players {
 public:
  explicit Players(const Scratch& dir) : dir_(dir) {}
  /// A game that reaches the master at `server` ("127.0.0.1:PORT" or "ws://127.0.0.1:PORT").
  void Start(const std::string& name, const std::string& server) {
    players_[name] = std::make_unique<Child>(
        std::string(QUORBIT_BUILD_DIR) + "/quorbit",
        std::vector<std::string>{"--headless", "--autoplay", "--autoplay-hints", "--scene", "GameplayOnline",
                                 "--server", server, "--seconds", "400", "--report", dir_.File(name + ".json"),
                                 "--prefs", dir_.File(name + ".prefs")},
        dir_.File(name + ".out"), dir_.File(name + ".err"));
  }
  [[nodiscard]] std::string Said(const std::string& name) const {
    return ReadWholeFile(dir_.File(name + ".err")) + ReadWholeFile(dir_.File(name + ".out"));
  }
  [[nodiscard]] bool InRoom(const std::string& name) const {
    return Said(name).find("now in a room") != std::string::npos;
  }
  [[nodiscard]] bool Ended(const std::string& name) const {
    const std::string out = ReadWholeFile(dir_.File(name + ".out"));
    return out.find("online match: won") != std::string::npos || out.find("online match: lost") != std::string::npos;
  }
  /// Stops both games and checks that they agree on the match: scores, winner, ratings, the
  /// items destroyed.
  void StopAndExpectAgreement() {
    for (const char* name : {"a", "b"}) {
      players_.at(name)->Signal(SIGTERM);
      EXPECT_EQ(players_.at(name)->WaitFor(30), 0) << name;
    }
    const auto a = ReadMatchOutcome(dir_.File("a.json"));
    const auto b = ReadMatchOutcome(dir_.File("b.json"));
    EXPECT_EQ(a.statusGame, "End");
    EXPECT_EQ(b.statusGame, "End");
    EXPECT_NE(a.isWin, b.isWin);
    EXPECT_EQ((a.isWin ? a : b).elo, 1015);
    EXPECT_EQ((a.isWin ? b : a).elo, 992);
    EXPECT_EQ(a.scorePlayer1, b.scorePlayer1);
    EXPECT_EQ(a.scorePlayer2, b.scorePlayer2);
    EXPECT_GT(std::max(a.scorePlayer1, a.scorePlayer2), 25);
    EXPECT_EQ(a.destroyed, b.destroyed);
    EXPECT_FALSE(a.destroyed.empty());
  }

 private:
  const Scratch& dir_;
  std::map<std::string, std::unique_ptr<Child>> players_;
};

/// Both seats the master reserved: in one room, on one game host (its endpoint, "" if not).
std::string BothSeatsOnOneHost(const std::string& masterLog) {
  std::smatch m;
  if (!std::regex_search(masterLog, m, std::regex("seat in room (\\S+) on (\\S+) reserved"))) return "";
  const std::string seat = "seat in room " + m[1].str() + " on " + m[2].str() + " reserved";
  return masterLog.find(seat, masterLog.find(seat) + 1) != std::string::npos ? m[2].str() : "";
}

TEST(WholeMatch, TwoAutoplayedGamesMatchedThroughAMasterFinishAndAgree) {
  Scratch dir;
  RedisServer redis(dir);
  ASSERT_TRUE(redis.Start());
  ServerProcess game0(dir, "game0", GameArgs(redis.url(), 1, {"--log-level", "warn"}));
  ServerProcess game1(dir, "game1", GameArgs(redis.url(), 1, {"--log-level", "warn"}));
  ServerProcess master(dir, "master", MasterArgs(redis.url()));
  ASSERT_TRUE(game0.WaitListening() && game1.WaitListening() && master.WaitListening());

  Players players(dir);
  const std::string server = "127.0.0.1:" + std::to_string(master.port());
  players.Start("a", server);
  // The first one has made its room before the second looks for one.
  ASSERT_TRUE(WaitUntil([&] { return players.InRoom("a"); }, 30)) << players.Said("a");
  players.Start("b", server);
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(WaitUntil([&] { return players.Ended(name); }, 360)) << name << "\n" << players.Said(name);
  players.StopAndExpectAgreement();
  EXPECT_NE(BothSeatsOnOneHost(master.log()), "") << master.log();
}

// One player over the UDP door and one over the WebSocket door, either of them first in the
// room (its master). Beside the game server with both doors runs one with the UDP door alone:
// the master seats a WebSocket player only on a host it can reach, so a room its WebSocket
// player made lives on the host with both doors.
TEST(WholeMatch, APlayerOnEachDoorIsMatchedThroughAMasterAndTheyAgree) {
  struct Cluster {
    Cluster(bool a, bool b) : aWs(a), bWs(b) {}
    bool aWs, bWs;
    Scratch dir;
    std::unique_ptr<RedisServer> redis;
    std::unique_ptr<ServerProcess> udpOnly, bothDoors, master;
    std::unique_ptr<Players> players;
    std::string Door(bool ws) const {
      return ws ? "ws://127.0.0.1:" + std::to_string(master->wsPorts().at(0))
                : "127.0.0.1:" + std::to_string(master->port());
    }
  };
  Cluster clusters[] = {{true, false}, {false, true}};
  for (Cluster& c : clusters) {
    c.redis = std::make_unique<RedisServer>(c.dir);
    ASSERT_TRUE(c.redis->Start());
    c.bothDoors = std::make_unique<ServerProcess>(c.dir, "game-both", GameArgs(c.redis->url(), 1, {"--ws-port", "any"}));
    c.master = std::make_unique<ServerProcess>(c.dir, "master", MasterArgs(c.redis->url(), {"--ws-port", "any"}));
    ASSERT_TRUE(c.bothDoors->WaitListening() && c.master->WaitListening());
    ASSERT_EQ(c.master->wsPorts().size(), 1u) << c.master->out();
    ASSERT_EQ(c.bothDoors->wsPorts().size(), 1u) << c.bothDoors->out();
    if (c.aWs) {
      // Only where the WebSocket player makes the room: a UDP player's room may go to either
      // host, and one without the door would leave the WebSocket player no room to join.
      c.udpOnly = std::make_unique<ServerProcess>(c.dir, "game-udp", GameArgs(c.redis->url(), 1));
      ASSERT_TRUE(c.udpOnly->WaitListening());
    }
    c.players = std::make_unique<Players>(c.dir);
    c.players->Start("a", c.Door(c.aWs));
  }
  for (Cluster& c : clusters)
    ASSERT_TRUE(WaitUntil([&] { return c.players->InRoom("a"); }, 30)) << c.players->Said("a");
  for (Cluster& c : clusters) c.players->Start("b", c.Door(c.bWs));
  for (Cluster& c : clusters)
    for (const char* name : {"a", "b"})
      ASSERT_TRUE(WaitUntil([&] { return c.players->Ended(name); }, 360)) << name << "\n" << c.players->Said(name);
  for (Cluster& c : clusters) {
    SCOPED_TRACE(std::string("a over ") + (c.aWs ? "ws" : "udp") + ", b over " + (c.bWs ? "ws" : "udp"));
    c.players->StopAndExpectAgreement();
    const std::string host = BothSeatsOnOneHost(c.master->log());
    EXPECT_EQ(host, "127.0.0.1:" + std::to_string(c.bothDoors->port()) + ";ws=" + std::to_string(c.bothDoors->wsPorts()[0]))
        << c.master->log();
    // Each came through its own door, on the master and on the game server.
    EXPECT_NE(c.bothDoors->log().find(" ws) connected"), std::string::npos) << c.bothDoors->log();
  }
}

}  // namespace
}  // namespace clustertest
