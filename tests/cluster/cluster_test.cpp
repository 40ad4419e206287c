// The room service as it runs on several machines, in child processes: a redis-server of the
// test's own, masters and game servers, and hundreds of light clients; then each fault the
// service must ride out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "cluster/cluster_fixture.h"

namespace clustertest {
namespace {

// Redis, masters and game servers for one test.
class Cluster {
 public:
  Cluster() : redis_(scratch_) {}
  bool StartRedis() { return redis_.Start(); }
  ServerProcess* AddMaster(const std::vector<std::string>& more = {}) {
    // The running number gives each server its own output and log files in the shared directory.
    auto p = std::make_unique<ServerProcess>(scratch_, "master" + std::to_string(masters.size()),
                                             MasterArgs(redis_.url(), more));
    // A server that never listened is dropped here and not stored, so the lists hold only usable
    // ones and the caller gets null.
    if (!p->WaitListening()) return nullptr;
    masters.push_back(std::move(p));
    // Points at the object, not at the list's slot, so it stays valid when more servers are added.
    return masters.back().get();
  }
  ServerProcess* AddGame(int threads, const std::vector<std::string>& more = {}) {
    auto p = std::make_unique<ServerProcess>(scratch_, "game" + std::to_string(games.size()),
                                             GameArgs(redis_.url(), threads, more));
    if (!p->WaitListening()) return nullptr;
    games.push_back(std::move(p));
    return games.back().get();
  }
  /// The game server whose hosts include "127.0.0.1:port".
  int GameOf(const std::string& endpoint) const {
    // The result is the index in order of AddGame. A server has one port per host thread, so
    // several endpoints can give the same index; an unknown endpoint gives -1.
    for (size_t i = 0; i < games.size(); ++i)
      for (uint16_t p : games[i]->ports())
        if (endpoint == "127.0.0.1:" + std::to_string(p)) return static_cast<int>(i);
    return -1;
  }
  RedisServer& redis() { return redis_; }
  Scratch& scratch() { return scratch_; }

  std::vector<std::unique_ptr<ServerProcess>> masters;
  std::vector<std::unique_ptr<ServerProcess>> games;

 private:
  // Must stay declared before redis_, which is built from it and keeps a reference.
  Scratch scratch_;
  RedisServer redis_;
};

// The pointers are borrowed: the vector has to keep its clients for as long as the result is used.
std::vector<LightClient*> Ptrs(std::vector<std::unique_ptr<LightClient>>& v) {
  std::vector<LightClient*> out;
  for (auto& c : v) out.push_back(c.get());
  return out;
}

std::string Events(const LightClient& c) { return testing::PrintToString(c.events); }

// Addressed to everyone in the room. The receiver records it as "rpc " plus the method, which is
// what the tests wait for.
bool SendCall(LightClient& c, const std::string& method) {
  net::RpcCall call;
  call.target = static_cast<uint8_t>(rt::RpcTarget::All);
  call.viewId = 1;
  call.method = method;
  return c.session().SendRpc(call);
}

// Compares whole entries over the full history, so an old event still counts unless the test
// clears the list.
bool Got(const LightClient& c, const std::string& e) {
  return std::find(c.events.begin(), c.events.end(), e) != c.events.end();
}

TEST(Cluster, HundredsOfClientsThroughTwoMastersFillEveryRoomSpreadOverThreeGameServers) {
  Cluster cluster;
  ASSERT_TRUE(cluster.StartRedis());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cluster.AddGame(2, {"--log-level", "warn"}));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(cluster.AddMaster({"--log-level", "warn"}));

  // scripts/cluster-soak asks for more (an even count: rooms of two).
  const char* asked = std::getenv("QUORBIT_CLUSTER_CLIENTS");
  const int kClients = asked ? std::max(20, std::atoi(asked) / 20 * 20) : 300;
  std::mt19937 rng(15);
  std::vector<std::unique_ptr<LightClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<LightClient>("127.0.0.1", cluster.masters[i % 2]->port()));
    // Creators that missed each other give up their rooms and look again, at different times.
    clients.back()->SetPatience(std::uniform_real_distribution<double>(1.0, 2.5)(rng));
  }
  auto all = Ptrs(clients);
  // They arrive over about a second and a half, twenty at a time.
  for (int i = 0; i < kClients; i += 20) {
    for (int k = i; k < i + 20; ++k) clients[k]->Start();
    Pump(
        all, [] { return false; }, 0.1);
  }
  const bool settled = Pump(
      all, [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->full(); }); }, 90);
  const auto lost = std::count_if(clients.begin(), clients.end(), [](const auto& c) { return !c->full(); });
  ASSERT_TRUE(settled) << lost << " clients are not in a full room; one of them: "
                       << Events(**std::find_if(clients.begin(), clients.end(), [](const auto& c) { return !c->full(); }));

  std::map<std::string, std::vector<LightClient*>> rooms;
  for (auto& c : clients) {
    EXPECT_LE(c->mostPlayersSeen, 2);
    rooms[c->room()].push_back(c.get());
  }
  std::map<int, int> roomsPerServer;
  for (auto& [name, members] : rooms) {
    EXPECT_EQ(members.size(), 2u) << name;
    EXPECT_EQ(members[0]->lastGameServer, members.back()->lastGameServer) << name;
    ++roomsPerServer[cluster.GameOf(members[0]->lastGameServer)];
  }
  EXPECT_EQ(rooms.size(), kClients / 2u);
  const double share = static_cast<double>(rooms.size()) / 3.0;
  for (int g = 0; g < 3; ++g) EXPECT_LE(roomsPerServer[g], 1.5 * share) << "game server " << g;
  EXPECT_EQ(roomsPerServer.count(-1), 0u);
  // Nothing waits in matchmaking any more.
  EXPECT_EQ(cluster.redis().Command({"ZCARD", "quorbit:joinable:1.2"}), "0");
}

TEST(Cluster, AKilledGameServerLeavesMatchmakingAndNewJoinsLandOnTheOther) {
  Cluster cluster;
  ASSERT_TRUE(cluster.StartRedis());
  ASSERT_TRUE(cluster.AddGame(1));
  ASSERT_TRUE(cluster.AddGame(1));
  ServerProcess* master = cluster.AddMaster();
  ASSERT_TRUE(master);
  LightClient waiting("127.0.0.1", master->port());
  waiting.Start();
  ASSERT_TRUE(Pump(
      {&waiting}, [&] { return waiting.inRoom(); }, 10))
      << Events(waiting);
  const int victim = cluster.GameOf(waiting.lastGameServer);
  ASSERT_GE(victim, 0);
  cluster.games[victim]->child().Signal(SIGKILL);
  ASSERT_TRUE(cluster.games[victim]->child().WaitFor(5));
  // Its client hears of it, with the cause.
  ASSERT_TRUE(Pump(
      {&waiting}, [&] { return Got(waiting, "disconnected ServerTimeout"); }, 10))
      << Events(waiting);
  // Its heartbeat runs out within 5 s, and its rooms leave matchmaking with it.
  const std::string key = "quorbit:host:" + waiting.lastGameServer;
  EXPECT_TRUE(WaitUntil([&] { return cluster.redis().Command({"EXISTS", key}) == "0"; }, 5));
  LightClient a("127.0.0.1", master->port());
  LightClient b("127.0.0.1", master->port());
  a.Start();
  ASSERT_TRUE(Pump(
      {&a}, [&] { return a.inRoom(); }, 10))
      << Events(a);
  b.Start();
  ASSERT_TRUE(Pump(
      {&a, &b}, [&] { return a.full() && b.full(); }, 10))
      << Events(b);
  EXPECT_EQ(a.room(), b.room());
  EXPECT_NE(a.room(), waiting.room());
  EXPECT_EQ(cluster.GameOf(a.lastGameServer), 1 - victim);
}

TEST(Cluster, ATerminatedGameServerDrainsItsRoomsAndExitsZero) {
  Cluster cluster;
  ASSERT_TRUE(cluster.StartRedis());
  ServerProcess* draining = cluster.AddGame(1, {"--drain-seconds", "60"});
  ASSERT_TRUE(draining);
  ServerProcess* master = cluster.AddMaster();
  ASSERT_TRUE(master);
  LightClient a("127.0.0.1", master->port());
  LightClient b("127.0.0.1", master->port());
  a.Start();
  ASSERT_TRUE(Pump(
      {&a}, [&] { return a.inRoom(); }, 10));
  b.Start();
  ASSERT_TRUE(Pump(
      {&a, &b}, [&] { return a.full() && b.full(); }, 10));
  ServerProcess* other = cluster.AddGame(1, {"--drain-seconds", "1"});
  ASSERT_TRUE(other);
  draining->child().Signal(SIGTERM);
  ASSERT_TRUE(draining->WaitLog("draining", 5));
  // The directory marks it: new rooms go to the other server.
  LightClient c("127.0.0.1", master->port());
  c.Start();
  ASSERT_TRUE(Pump(
      {&a, &b, &c}, [&] { return c.inRoom(); }, 10))
      << Events(c);
  EXPECT_EQ(cluster.GameOf(c.lastGameServer), 2 - 1);
  // The room in play goes on.
  ASSERT_TRUE(SendCall(a, "StillPlaying"));
  ASSERT_TRUE(Pump(
      {&a, &b, &c}, [&] { return Got(b, "rpc StillPlaying"); }, 5));
  // It ends when its room is empty, with exit code 0.
  a.session().Disconnect();
  b.session().Disconnect();
  Pump(
      {&a, &b, &c}, [] { return false; }, 0.2);
  EXPECT_EQ(draining->child().WaitFor(10), 0);
  EXPECT_NE(draining->log().find("drained: no rooms left"), std::string::npos);
  // The other one stops after its drain time although its room is still in play (a player
  // waiting alone would be handed back to the master instead: a second one comes to c's room).
  LightClient d("127.0.0.1", master->port());
  d.Start();
  ASSERT_TRUE(Pump(
      {&c, &d}, [&] { return c.full() && d.full(); }, 10))
      << Events(d);
  other->child().Signal(SIGTERM);
  EXPECT_EQ(other->child().WaitFor(10), 0);
  EXPECT_NE(other->log().find("drain time over with 1 rooms in play"), std::string::npos);
  ASSERT_TRUE(Pump(
      {&c}, [&] { return Got(c, "disconnected DisconnectByServerLogic"); }, 5))
      << Events(c);
}

TEST(Cluster, MastersAndGameServersRideOutARedisRestart) {
  Cluster cluster;
  ASSERT_TRUE(cluster.StartRedis());
  ServerProcess* game = cluster.AddGame(1);
  ASSERT_TRUE(game);
  ServerProcess* master = cluster.AddMaster();
  ASSERT_TRUE(master);
  LightClient a("127.0.0.1", master->port());
  LightClient b("127.0.0.1", master->port());
  a.Start();
  ASSERT_TRUE(Pump(
      {&a}, [&] { return a.inRoom(); }, 10));
  b.Start();
  ASSERT_TRUE(Pump(
      {&a, &b}, [&] { return a.full(); }, 10));
  LightClient waiting("127.0.0.1", master->port());
  waiting.Start();
  ASSERT_TRUE(Pump(
      {&a, &b, &waiting}, [&] { return waiting.inRoom(); }, 10));

  cluster.redis().Stop();
  // A join now fails the way the game shows a failed connection.
  LightClient refused("127.0.0.1", master->port());
  refused.Start();
  ASSERT_TRUE(Pump(
      {&a, &b, &waiting, &refused}, [&] { return Got(refused, "failed DisconnectByServerLogic"); }, 10))
      << Events(refused);
  EXPECT_TRUE(master->WaitLog("room directory", 5));
  // Rooms in play go on without the directory.
  ASSERT_TRUE(SendCall(b, "WithoutRedis"));
  ASSERT_TRUE(Pump(
      {&a, &b, &waiting}, [&] { return Got(a, "rpc WithoutRedis"); }, 5));

  // Redis comes back empty: the game server registers its rooms again, the master recovers by
  // itself, and the waiting room is found again.
  ASSERT_TRUE(cluster.redis().Start());
  ASSERT_TRUE(game->WaitLog("registered 2 rooms with the directory again", 15)) << game->log();
  LightClient late("127.0.0.1", master->port());
  late.SetPatience(0);
  bool joined = false;
  // The master may still be in its backoff: the newcomer retries as a player would.
  for (int attempt = 0; attempt < 10 && !joined; ++attempt) {
    late.events.clear();
    late.Start();
    joined = Pump(
                 {&a, &b, &waiting, &late},
                 [&] { return late.full() || (!late.events.empty() && late.events.back().rfind("failed", 0) == 0); },
                 10) &&
             late.full();
    if (!joined)
      Pump(
          {&a, &b, &waiting}, [] { return false; }, 0.5);
  }
  ASSERT_TRUE(joined) << Events(late);
  EXPECT_EQ(late.room(), waiting.room());
  EXPECT_TRUE(waiting.full());
}

TEST(Cluster, AMasterThatDiesDisconnectsItsClientsAndTheOtherMasterGoesOn) {
  Cluster cluster;
  ASSERT_TRUE(cluster.StartRedis());
  ASSERT_TRUE(cluster.AddGame(1));
  ServerProcess* doomed = cluster.AddMaster();
  ServerProcess* survivor = cluster.AddMaster();
  ASSERT_TRUE(doomed && survivor);
  LightClient idle("127.0.0.1", doomed->port());
  idle.matchmake = false;
  idle.Start();
  ASSERT_TRUE(Pump(
      {&idle}, [&] { return idle.session().state() == rt::ClientState::ConnectedToMaster; }, 10));
  doomed->child().Signal(SIGKILL);
  ASSERT_TRUE(Pump(
      {&idle}, [&] { return Got(idle, "disconnected ServerTimeout"); }, 10))
      << Events(idle);
  LightClient a("127.0.0.1", survivor->port());
  LightClient b("127.0.0.1", survivor->port());
  a.Start();
  ASSERT_TRUE(Pump(
      {&a}, [&] { return a.inRoom(); }, 10));
  b.Start();
  ASSERT_TRUE(Pump(
      {&a, &b}, [&] { return a.full() && b.full(); }, 10));
}

TEST(Cluster, MetricsAreServedInThePrometheusTextFormat) {
  Cluster cluster;
  ASSERT_TRUE(cluster.StartRedis());
  ServerProcess* game = cluster.AddGame(2, {"--metrics-port", "0"});
  ServerProcess* master = cluster.AddMaster({"--metrics-port", "0"});
  ASSERT_TRUE(game && master);
  LightClient a("127.0.0.1", master->port());
  a.Start();
  ASSERT_TRUE(Pump(
      {&a}, [&] { return a.inRoom(); }, 10));
  const auto metricsPort = [](ServerProcess& p) -> uint16_t {
    std::smatch m;
    const std::string out = p.out();
    if (!std::regex_search(out, m, std::regex("metrics \\S+ (\\d+)"))) return 0;
    return static_cast<uint16_t>(std::stoi(m[1].str()));
  };
  const auto scrape = [&](ServerProcess& p) { return HttpGet(metricsPort(p), "/metrics"); };
  std::string gamePage, masterPage;
  ASSERT_TRUE(WaitUntil(
      [&] {
        gamePage = scrape(*game);
        return gamePage.find("quorbit_rooms 1\n") != std::string::npos;
      },
      5))
      << gamePage;
  masterPage = scrape(*master);
  EXPECT_NE(gamePage.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_NE(gamePage.find("# TYPE quorbit_seats_admitted_total counter\nquorbit_seats_admitted_total 1\n"),
            std::string::npos);
  EXPECT_NE(gamePage.find("quorbit_drops_total{cause=\"flooding\"} 0"), std::string::npos);
  EXPECT_NE(gamePage.find("quorbit_directory_up 1"), std::string::npos);
  EXPECT_NE(gamePage.find("quorbit_bytes_in_total"), std::string::npos);
  EXPECT_NE(masterPage.find("quorbit_reservations_issued_total 1\n"), std::string::npos) << masterPage;
  EXPECT_NE(masterPage.find("quorbit_directory_rtt_seconds"), std::string::npos);
  // Any other path is not served.
  EXPECT_NE(HttpGet(metricsPort(*game), "/").find("404 Not Found"), std::string::npos);
}

}  // namespace
}  // namespace clustertest

namespace clustertest {
namespace {

TEST(Cluster, AnAllServerToldToStopWithADrainTimeMakesNoNewRoomsAndEndsWithItsLast) {
  Scratch dir;
  ServerProcess all(dir, "all", {"--port", "0", "--drain-seconds", "30"});
  ASSERT_TRUE(all.WaitListening());
  LightClient a("127.0.0.1", all.port());
  a.Start();
  ASSERT_TRUE(Pump(
      {&a}, [&] { return a.inRoom(); }, 10));
  all.child().Signal(SIGTERM);
  ASSERT_TRUE(all.WaitLog("draining", 5));
  // No new room; the room in play still takes its second player.
  LightClient lone("127.0.0.1", all.port(), 3);
  lone.Start();
  ASSERT_TRUE(Pump(
      {&a, &lone}, [&] { return Got(lone, "create failed the server is shutting down and makes no new rooms"); }, 5))
      << Events(lone);
  LightClient b("127.0.0.1", all.port());
  b.Start();
  ASSERT_TRUE(Pump(
      {&a, &b}, [&] { return a.full() && b.full(); }, 5))
      << Events(b);
  a.session().Disconnect();
  b.session().Disconnect();
  lone.session().Disconnect();
  Pump(
      {&a, &b, &lone}, [] { return false; }, 0.2);
  EXPECT_EQ(all.child().WaitFor(10), 0);
}

}  // namespace
}  // namespace clustertest
