// Two whole copies of the game, autoplaying, matched through a master onto one of two game
// servers on a redis-server of the test's own: the match runs to its end as on a single server.
#include <gtest/gtest.h>

#include <regex>

#include "cluster/cluster_fixture.h"

namespace clustertest {
namespace {

using quorbit::testing::ReadMatchOutcome;

TEST(WholeMatch, TwoAutoplayedGamesMatchedThroughAMasterFinishAndAgree) {
  Scratch dir;
  RedisServer redis(dir);
  ASSERT_TRUE(redis.Start());
  ServerProcess game0(dir, "game0", GameArgs(redis.url(), 1, {"--log-level", "warn"}));
  ServerProcess game1(dir, "game1", GameArgs(redis.url(), 1, {"--log-level", "warn"}));
  ServerProcess master(dir, "master", MasterArgs(redis.url()));
  ASSERT_TRUE(game0.WaitListening() && game1.WaitListening() && master.WaitListening());

  std::map<std::string, std::unique_ptr<Child>> players;
  const auto start = [&](const std::string& name) {
    players[name] = std::make_unique<Child>(
        std::string(QUORBIT_BUILD_DIR) + "/quorbit",
        std::vector<std::string>{"--headless", "--autoplay", "--autoplay-hints", "--scene", "GameplayOnline", "--server",
                                 "127.0.0.1:" + std::to_string(master.port()), "--seconds", "400", "--report",
                                 dir.File(name + ".json"), "--prefs", dir.File(name + ".prefs")},
        dir.File(name + ".out"), dir.File(name + ".err"));
  };
  start("a");
  // The first one has made its room before the second looks for one.
  ASSERT_TRUE(WaitUntil([&] {
    return (ReadWholeFile(dir.File("a.err")) + ReadWholeFile(dir.File("a.out"))).find("now in a room") != std::string::npos;
  }, 30)) << ReadWholeFile(dir.File("a.err"));
  start("b");
  const auto ended = [&](const std::string& name) {
    const std::string out = ReadWholeFile(dir.File(name + ".out"));
    return out.find("online match: won") != std::string::npos || out.find("online match: lost") != std::string::npos;
  };
  for (const char* name : {"a", "b"})
    ASSERT_TRUE(WaitUntil([&] { return ended(name); }, 360)) << name << "\n" << ReadWholeFile(dir.File(std::string(name) + ".err"));
  for (const char* name : {"a", "b"}) {
    players[name]->Signal(SIGTERM);
    EXPECT_EQ(players[name]->WaitFor(30), 0) << name;
  }
  const auto a = ReadMatchOutcome(dir.File("a.json"));
  const auto b = ReadMatchOutcome(dir.File("b.json"));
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
  // Both seats were reserved by the master, in one room on one of the game servers.
  const std::string log = master.log();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("seat in room (\\S+) on (\\S+) reserved")));
  const std::string seat = "seat in room " + m[1].str() + " on " + m[2].str() + " reserved";
  EXPECT_NE(log.find(seat, log.find(seat) + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace clustertest
