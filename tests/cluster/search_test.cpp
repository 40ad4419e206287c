// Players who search at the same moment meet, and a searching player whose room service goes
// away (killed, stopped, drained, its Redis restarted, or no room to be made) is taken back into
// the search with a growing pause and meets the next player once the service is back. Real
// processes throughout: servers in each role, a real redis-server, copies of the game.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "cluster/cluster_fixture.h"

namespace clustertest {
namespace {

// Copies of the game, each searching through `endpoint`, writing into one scratch directory.
class Searchers {
 public:
  explicit Searchers(const Scratch& dir) : dir_(dir) {}
  void Start(const std::string& name, uint16_t port) {
    games_[name] = std::make_unique<Child>(
        std::string(QUORBIT_BUILD_DIR) + "/quorbit",
        std::vector<std::string>{"--headless", "--autoplay", "--scene", "GameplayOnline", "--server",
                                 "127.0.0.1:" + std::to_string(port), "--seconds", "300", "--prefs",
                                 dir_.File(name + ".prefs")},
        dir_.File(name + ".out"), dir_.File(name + ".err"));
  }
  /// Everything the game said (its match lines and its log).
  [[nodiscard]] std::string Said(const std::string& name) const {
    return ReadWholeFile(dir_.File(name + ".out")) + ReadWholeFile(dir_.File(name + ".err"));
  }
  bool WaitSaid(const std::string& name, const std::string& text, double seconds) const {
    return WaitUntil([&] { return Said(name).find(text) != std::string::npos; }, seconds);
  }
  [[nodiscard]] int Count(const std::string& name, const std::string& text) const {
    const std::string all = Said(name);
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
  /// True once both play one match against each other: one as the master client, one joined.
  bool Met(const std::string& a, const std::string& b, double seconds) const {
    if (!WaitSaid(a, "online match: playing as", seconds) || !WaitSaid(b, "online match: playing as", seconds))
      return false;
    const bool aMaster = Said(a).find("(master client)") != std::string::npos;
    const bool bMaster = Said(b).find("(master client)") != std::string::npos;
    return aMaster != bMaster;
  }
  /// The pauses the game announced before its new attempts, in seconds, in order.
  [[nodiscard]] std::vector<int> Pauses(const std::string& name) const {
    std::vector<int> out;
    const std::string all = ReadWholeFile(dir_.File(name + ".err"));
    const std::regex rx("searching again in (\\d+) s");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), rx); it != std::sregex_iterator(); ++it)
      out.push_back(std::stoi((*it)[1]));
    return out;
  }
  void StopAll() {
    for (auto& [name, g] : games_) g->Signal(SIGTERM);
    for (auto& [name, g] : games_) (void)g->WaitFor(30);
    games_.clear();
  }
  Child& game(const std::string& name) { return *games_.at(name); }

 private:
  const Scratch& dir_;
  std::map<std::string, std::unique_ptr<Child>> games_;
};

std::string Log(const Searchers& s, const std::string& name) { return name + ":\n" + s.Said(name); }

// A room server in role "all" on a port of its own.
std::vector<std::string> AllArgs(uint16_t port = 0) {
  return {"--port", std::to_string(port), "--log-level", "info", "--max-per-address", "4000"};
}

// Both ways to serve a search, side by side: one server in role "all", and the split roles on
// one Redis (a game server with `gameHosts` hosts and two masters).
struct BothTopologies {
  explicit BothTopologies(int gameHosts) : all(dir, "all", AllArgs()), redis(dir) {
    if (!redis.Start()) return;
    game = std::make_unique<ServerProcess>(dir, "game", GameArgs(redis.url(), gameHosts));
    master0 = std::make_unique<ServerProcess>(dir, "master0", MasterArgs(redis.url()));
    master1 = std::make_unique<ServerProcess>(dir, "master1", MasterArgs(redis.url()));
  }
  /// True once Redis runs and every server listens.
  bool Listening() {
    return game && all.WaitListening() && game->WaitListening() && master0->WaitListening() && master1->WaitListening();
  }
  Scratch dir;
  ServerProcess all;
  RedisServer redis;
  std::unique_ptr<ServerProcess> game, master0, master1;
};

// Two copies started in the same millisecond meet: on one server, and through two masters on
// one Redis (each copy through its own master). A few rounds here; scripts/fairness --search
// runs many more.
TEST(SearchTogether, TwoGamesStartedAtOnceMeetOnOneServerAndThroughTwoMasters) {
  BothTopologies t(1);
  ASSERT_TRUE(t.Listening());
  Searchers s(t.dir);
  for (int round = 0; round < 2; ++round) {
    const std::string a = "one-a" + std::to_string(round), b = "one-b" + std::to_string(round);
    const std::string c = "two-a" + std::to_string(round), d = "two-b" + std::to_string(round);
    s.Start(a, t.all.port());
    s.Start(b, t.all.port());
    s.Start(c, t.master0->port());
    s.Start(d, t.master1->port());
    EXPECT_TRUE(s.Met(a, b, 60)) << Log(s, a) << Log(s, b);
    EXPECT_TRUE(s.Met(c, d, 60)) << Log(s, c) << Log(s, d);
    s.StopAll();
  }
}

// Sixteen clients that search at once make eight full rooms and nobody waits alone: the
// client library as the game drives it (a random join, then a create), no patience.
TEST(SearchTogether, SixteenSearchersMakeEightMatches) {
  BothTopologies t(2);
  ASSERT_TRUE(t.Listening());
  for (const bool split : {false, true}) {
    std::vector<std::unique_ptr<LightClient>> clients;
    for (int i = 0; i < 16; ++i)
      clients.push_back(
          std::make_unique<LightClient>("127.0.0.1", split ? (i % 2 ? *t.master1 : *t.master0).port() : t.all.port()));
    std::vector<LightClient*> raw;
    for (auto& c : clients) raw.push_back(c.get());
    for (auto* c : raw) c->Start();
    const auto started = std::chrono::steady_clock::now();
    const bool allFull = Pump(
        raw, [&] { return std::all_of(raw.begin(), raw.end(), [](LightClient* c) { return c->full(); }); }, 60);
    RecordProperty(split ? "secondsSplit" : "secondsOneServer",
                   std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
    EXPECT_TRUE(allFull) << (split ? "through two masters" : "on one server");
    std::map<std::string, int> perRoom;
    for (auto* c : raw) ++perRoom[c->room()];
    EXPECT_EQ(perRoom.size(), 8u);
    for (const auto& [room, n] : perRoom) EXPECT_EQ(n, 2) << room;
  }
}

// Each way the service can go while a player waits alone in its room: the player is taken back
// into the search, waits a growing pause between attempts while the service stays away, and
// meets the next player once it is back.
TEST(SearchRecovery, AWaitingPlayerWhoseServerIsKilledOrStoppedSearchesAgainAndMeetsTheNext) {
  Scratch dir;
  // A fixed port, so a server started again is found where the game looks.
  ServerProcess probe(dir, "probe", AllArgs());
  ASSERT_TRUE(probe.WaitListening());
  const uint16_t killedPort = probe.port();
  ServerProcess stopped(dir, "stopped", AllArgs());
  ASSERT_TRUE(stopped.WaitListening());
  Searchers s(dir);
  s.Start("killed", killedPort);
  s.Start("stopped", stopped.port());
  ASSERT_TRUE(s.WaitSaid("killed", "now in a room", 30)) << Log(s, "killed");
  ASSERT_TRUE(s.WaitSaid("stopped", "now in a room", 30)) << Log(s, "stopped");
  probe.child().Signal(SIGKILL);
  (void)probe.child().WaitFor(10);
  stopped.child().Signal(SIGSTOP);
  // The killed server's player keeps trying, each pause longer than the one before.
  ASSERT_TRUE(s.WaitSaid("killed", "the service was lost while searching", 30)) << Log(s, "killed");
  ASSERT_TRUE(WaitUntil([&] { return s.Pauses("killed").size() >= 3; }, 60)) << Log(s, "killed");
  const std::vector<int> pauses = s.Pauses("killed");
  for (size_t i = 1; i < pauses.size(); ++i) EXPECT_GE(pauses[i], pauses[i - 1]) << Log(s, "killed");
  EXPECT_GT(pauses.back(), pauses.front());
  EXPECT_NE(s.Said("killed").find("(attempt 3)"), std::string::npos) << "the count goes on";
  ASSERT_TRUE(s.WaitSaid("stopped", "the service was lost while searching", 30)) << Log(s, "stopped");
  // Back: a server on the same port, the stopped one resumed; a second player comes to each.
  ServerProcess again(dir, "again", AllArgs(killedPort));
  ASSERT_TRUE(again.WaitListening());
  stopped.child().Signal(SIGCONT);
  s.Start("killed-next", killedPort);
  s.Start("stopped-next", stopped.port());
  EXPECT_TRUE(s.Met("killed", "killed-next", 90)) << Log(s, "killed") << Log(s, "killed-next");
  EXPECT_TRUE(s.Met("stopped", "stopped-next", 90)) << Log(s, "stopped") << Log(s, "stopped-next");
  s.StopAll();
}

// Through masters on Redis: a game server that drains hands its waiting player back, who is
// placed on the other game server; a Redis restart, and a time with no game server to make a
// room, are each waited out with growing pauses, and the players then meet.
TEST(SearchRecovery, ADrainedGameServerARedisRestartAndARefusedCreationEachEndInAMatch) {
  Scratch dir;
  RedisServer redis(dir);
  ASSERT_TRUE(redis.Start());
  ServerProcess master(dir, "master", MasterArgs(redis.url()));
  ASSERT_TRUE(master.WaitListening());
  Searchers s(dir);

  // No game server yet: no room can be made, and the creation is tried again.
  s.Start("refused", master.port());
  ASSERT_TRUE(s.WaitSaid("refused", "the room was not made", 30)) << Log(s, "refused");
  ASSERT_TRUE(WaitUntil([&] { return s.Pauses("refused").size() >= 2; }, 30)) << Log(s, "refused");
  auto draining = std::make_unique<ServerProcess>(dir, "draining", GameArgs(redis.url(), 1, {"--drain-seconds", "120"}));
  ASSERT_TRUE(draining->WaitListening());
  ASSERT_TRUE(s.WaitSaid("refused", "now in a room", 60)) << Log(s, "refused");

  // Its game server drains: the waiting player goes back to the master and onto the other one.
  ServerProcess other(dir, "other", GameArgs(redis.url(), 1));
  ASSERT_TRUE(other.WaitListening());
  draining->child().Signal(SIGTERM);
  ASSERT_TRUE(draining->WaitLog("back to matchmaking", 30)) << draining->log();
  EXPECT_EQ(draining->child().WaitFor(30), 0) << "empty, it exits";
  ASSERT_TRUE(WaitUntil([&] { return s.Count("refused", "now in a room") >= 2; }, 60)) << Log(s, "refused");

  // Redis goes away for a while: a new arrival is refused, tries again with growing pauses.
  redis.Stop();
  s.Start("outage", master.port());
  ASSERT_TRUE(WaitUntil([&] { return s.Pauses("outage").size() >= 3; }, 60)) << Log(s, "outage");
  const std::vector<int> pauses = s.Pauses("outage");
  EXPECT_GT(pauses.back(), pauses.front()) << Log(s, "outage");
  ASSERT_TRUE(redis.Start());
  // Everybody meets once it is back: the one waiting since the drain and the new arrival.
  EXPECT_TRUE(s.Met("refused", "outage", 90)) << Log(s, "refused") << Log(s, "outage");
  s.StopAll();
}

}  // namespace
}  // namespace clustertest
