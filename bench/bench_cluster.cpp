// The room service spread out: how many rooms a game server carries per thread count, and what
// a join through a master costs beside the same join on an "all" server.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "cluster/cluster_fixture.h"
#include "load_rooms.h"
#include "net/directory_memory.h"
#include "net/directory_redis.h"
#include "net/embedded_server.h"
#include "net/game_server.h"
#include "net/master_server.h"
#include "net/room_server.h"

namespace {

using net::NowMicros;

// ---------------------------------------------------------------------------------------------
// Rooms per game-server thread count: a real game server (its host threads, its directory
// thread) on a directory in memory; every client takes its seat there and claims it.

double ProcessCpuSeconds() {
  timespec ts{};
  // This clock adds up the CPU time of every thread in the process, so a difference of two
  // readings can exceed the wall time between them: four threads busy for one second add 4.0.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Window {
  double start = 0;
  double seconds = 0;
};

// RunRoomLoad calls this with the Window as its context. The "on" call must come first, because
// the "off" call subtracts the reading it stored.
void Measuring(bool on, void* context) {
  auto* w = static_cast<Window*>(context);
  if (on) w->start = ProcessCpuSeconds();
  else w->seconds = ProcessCpuSeconds() - w->start;
}

void BM_LoadRooms(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int rooms = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto directory = std::make_shared<net::MemoryDirectory>();
    net::GameServerConfig config;
    // Port 0 lets the system pick free ports; the load learns the real ones from game.ports().
    config.server.port = 0;
    config.server.maxClients = 4000;
    config.server.limits.maxConnectionsPerAddress = 4000;  // the whole load comes from loopback
    config.server.logLevel = net::LogLevel::Error;
    config.threads = static_cast<size_t>(threads);
    config.publicHost = "127.0.0.1";
    net::GameServer game(config, directory, nullptr);
    if (!game.Start()) return state.SkipWithError("game server did not start");
    // One generator thread for each server thread (more when a thread has over 2,000 rooms).
    const int workers = threads;
    Window window;
    const benchload::RoomLoadResult r = benchload::RunRoomLoad(game.ports(), rooms, workers, Measuring, &window,
                                                               directory.get());
    // The server goes down before the result is checked, so the failing path and the reporting
    // path both leave it stopped. The figures are already held in r and window.
    game.Kill();
    // A partly set up load would report figures for fewer rooms than its label says, so the run is
    // skipped with the reason.
    if (!r.ready) {
      const std::string why = "only " + std::to_string(r.roomsReady) + " rooms were set up (" +
                              std::to_string(r.setupRetries) + " started again; peers left connecting " +
                              std::to_string(r.stuck[0]) + ", after hello " + std::to_string(r.stuck[1]) +
                              ", asking for the room " + std::to_string(r.stuck[2]) + ")";
      return state.SkipWithError(why.c_str());
    }
    state.counters["threads"] = threads;
    state.counters["rooms"] = rooms;
    state.counters["setup_retries"] = r.setupRetries;
    state.counters["rooms_per_thread"] = static_cast<double>(rooms) / threads;
    state.counters["sent_per_s"] = r.sentPerSecond;
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["within_20ms_pct"] = r.within20MsPct;
    state.counters["delivered_pct"] = r.deliveredPct;
    // All server threads together (100 per busy core), and the generator's share beside it.
    state.counters["server_cpu_pct"] = 100.0 * (window.seconds - r.generatorCpuSeconds) / benchload::kMeasureSeconds;
    // 100 stands for one core busy through the whole window, the same scale as the server's share.
    state.counters["generator_cpu_pct"] = 100.0 * r.generatorCpuSeconds / benchload::kMeasureSeconds;
    // Scaled to a thousand rooms so that loads compare: 20 CPU seconds over a 10 second window
    // with 500 rooms would give 1000 * 20 / 10 / 500 = 4 cores.
    state.counters["generator_cores_per_1k_rooms"] = 1000.0 * r.generatorCpuSeconds / benchload::kMeasureSeconds / rooms;
  }
}
// Each thread count at the load one thread carries (625 rooms) times the threads, and below it.
BENCHMARK(BM_LoadRooms)
    ->ArgNames({"threads", "rooms"})
    ->Args({1, 500})
    ->Args({1, 625})
    ->Args({1, 750})
    ->Args({1, 1000})
    ->Args({1, 1500})
    ->Args({1, 2000})
    ->Args({2, 1000})
    ->Args({2, 1250})
    ->Args({2, 1500})
    ->Args({2, 2000})
    ->Args({2, 3000})
    ->Args({4, 1000})
    ->Args({4, 1500})
    ->Args({4, 2000})
    ->Args({4, 2500})
    ->Args({4, 4000})
    ->Args({4, 6000})
    ->Args({8, 1000})
    ->Args({8, 2000})
    ->Args({8, 4000})
    ->Args({8, 5000})
    ->Args({2, 4000})
    ->Args({8, 6000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------------------------
// Connect until Joined: through a master to a game server, and on an "all" server.

struct JoinListener : net::SessionListener {
  bool joined = false;
  bool failed = false;
  // Set after construction, since the session needs the listener first. It must be in place before
  // the session is serviced, as the callbacks use it unchecked.
  net::ClientSession* session = nullptr;
  void OnConnectedToMaster() override { session->JoinRandom(net::JoinRandom{2, 1, {{"bench", "join"}}}); }
  // Finding no room is no failure of the sample: the client creates one with the same property and
  // still ends in OnJoinedRoom. Such a sample includes the extra request.
  void OnJoinRandomFailed(rt::NetError, const std::string&) override {
    session->CreateRoom(net::CreateRoom{2, true, true, {{"bench", "join"}}, {"bench"}});
  }
  void OnJoinedRoom() override { joined = true; }
  void OnFailedToConnect(rt::DisconnectCause) override { failed = true; }
  void OnCreateRoomFailed(rt::NetError, const std::string&) override { failed = true; }
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// Times one join of a fresh client to the server at port; -1 when it failed.
double TimeOneJoin(uint16_t port) {
  JoinListener l;
  net::ClientSession s(l, [](std::string_view) {});
  l.session = &s;
  // The clock starts before Connect, so the sample covers the connection as well as the join.
  const int64_t start = NowMicros();
  s.Connect("127.0.0.1", port, "bench", false, 5000);
  // The loop spins without sleeping, so no nap is added to the latency. After 10 seconds it gives
  // up with joined still false, which returns -1.
  while (!l.joined && !l.failed && NowMicros() - start < 10'000'000) {
    s.Service();
    s.Flush();
  }
  // Read before the disconnect, so closing the session is not part of the sample.
  const double ms = static_cast<double>(NowMicros() - start) / 1000.0;
  s.Disconnect();
  s.FinishClosing();
  return l.joined ? ms : -1;
}

void ReportJoins(benchmark::State& state, const std::vector<double>& samples) {
  state.counters["median_ms"] = Percentile(samples, 0.5);
  state.counters["p99_ms"] = Percentile(samples, 0.99);
}

void BM_JoinOnAllServer(benchmark::State& state) {
  net::EmbeddedServer server;
  net::ServerConfig config;
  config.port = 0;
  config.logLevel = net::LogLevel::Error;
  if (!server.Start(config)) return state.SkipWithError("server did not start");
  std::vector<double> samples;
  for (auto _ : state) {
    const double ms = TimeOneJoin(server.port());
    if (ms < 0) return state.SkipWithError("join failed");
    samples.push_back(ms);
    // The benchmark uses manual time, which is given in seconds, hence the division.
    state.SetIterationTime(ms / 1000.0);
  }
  ReportJoins(state, samples);
}
// With 300 samples the 99th percentile is index 297, so it rests on the three slowest joins.
BENCHMARK(BM_JoinOnAllServer)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_JoinThroughMaster(benchmark::State& state) {
  clustertest::Scratch scratch;
  clustertest::RedisServer redis(scratch);
  if (!redis.Start()) return state.SkipWithError("redis-server did not start");
  net::GameServerConfig gc;
  gc.server.port = 0;
  gc.server.logLevel = net::LogLevel::Error;
  gc.publicHost = "127.0.0.1";
  net::GameServer game(gc, std::make_shared<net::RedisDirectory>(redis.address(), [](std::string_view) {}), nullptr);
  if (!game.Start()) return state.SkipWithError("game server did not start");
  // A second directory object on the same Redis: the master's side and the game server share no
  // directory in memory, so what one knows of the other passes through Redis.
  net::RedisDirectory directory(redis.address(), [](std::string_view) {});
  net::DirectoryMatchmaker matchmaker(directory, nullptr, net::LogLevel::Error);
  net::ServerConfig mc;
  mc.port = 0;
  mc.logLevel = net::LogLevel::Error;
  net::RoomServer master(mc, nullptr);
  // The master keeps using the matchmaker, and the matchmaker the directory. Both are declared
  // before the master and so outlive it.
  master.SetMatchmaker(&matchmaker);
  if (!master.Start()) return state.SkipWithError("master did not start");
  std::atomic<bool> stop{false};
  // The thread refers to master and stop on this stack frame, so it must be joined before the
  // function returns.
  std::thread masterThread([&] { master.Run(stop); });
  std::vector<double> samples;
  for (auto _ : state) {
    const double ms = TimeOneJoin(master.port());
    if (ms < 0) {
      state.SkipWithError("join failed");
      // Leaves the loop instead of returning: destroying a thread that is still joinable would
      // terminate the process, and the join comes below.
      break;
    }
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  stop = true;
  masterThread.join();
  game.Stop();
  // After a failed join this reports the samples taken so far, or 0 when there are none.
  ReportJoins(state, samples);
}
BENCHMARK(BM_JoinThroughMaster)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
