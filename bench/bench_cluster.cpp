// The room service spread out: how many rooms a game server carries per thread count, and what
// a join through a master costs beside the same join on an "all" server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "cluster/cluster_fixture.h"
#include "load_rooms.h"
#include "net/directory_redis.h"
#include "net/embedded_server.h"
#include "net/game_server.h"
#include "net/master_server.h"
#include "net/room_server.h"

namespace {

using net::NowMicros;

// ---------------------------------------------------------------------------------------------
// Rooms per game-server thread count: each thread its own host and rooms, as in role game.

struct HostThreads {
  std::vector<std::unique_ptr<net::RoomServer>> servers;
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
  std::atomic<int> measure{0};  // 1: measuring, 2: done
  std::vector<double> cpu;      // seconds each thread used while measuring
};

void Measuring(bool on, void* context) { static_cast<HostThreads*>(context)->measure = on ? 1 : 2; }

void BM_LoadRooms(benchmark::State& state) {
  const int hosts = static_cast<int>(state.range(0));
  const int rooms = static_cast<int>(state.range(1));
  for (auto _ : state) {
    HostThreads h;
    h.cpu.assign(static_cast<size_t>(hosts), 0.0);
    std::vector<uint16_t> ports;
    for (int i = 0; i < hosts; ++i) {
      net::ServerConfig config;
      config.port = 0;
      config.maxClients = 4000;
      config.logLevel = net::LogLevel::Error;
      h.servers.push_back(std::make_unique<net::RoomServer>(config, nullptr));
      if (!h.servers.back()->Start()) return state.SkipWithError("server did not start");
      ports.push_back(h.servers.back()->port());
    }
    for (int i = 0; i < hosts; ++i)
      h.threads.emplace_back([&h, i] {
        double start = 0;
        int seen = 0;
        while (!h.stop) {
          h.servers[static_cast<size_t>(i)]->Poll(5);
          const int m = h.measure.load();
          if (m == seen) continue;
          if (m == 1) start = benchload::ThreadCpuSeconds();
          if (m == 2) h.cpu[static_cast<size_t>(i)] = benchload::ThreadCpuSeconds() - start;
          seen = m;
        }
      });
    // The generator takes the cores the server threads leave (at least four threads of it).
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const int workers = std::max(4, static_cast<int>(cores) - hosts);
    const benchload::RoomLoadResult r = benchload::RunRoomLoad(ports, rooms, workers, Measuring, &h);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    h.stop = true;
    for (auto& t : h.threads) t.join();
    if (!r.ready) return state.SkipWithError("not every room was set up");
    state.counters["threads"] = hosts;
    state.counters["rooms"] = rooms;
    state.counters["rooms_per_thread"] = static_cast<double>(rooms) / hosts;
    state.counters["sent_per_s"] = r.sentPerSecond;
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["within_20ms_pct"] = r.within20MsPct;
    state.counters["delivered_pct"] = r.deliveredPct;
    state.counters["busiest_thread_cpu_pct"] = 100.0 * *std::max_element(h.cpu.begin(), h.cpu.end()) / benchload::kMeasureSeconds;
  }
}
// Each thread count at the load one thread carries (625 rooms) times the threads, and below it.
BENCHMARK(BM_LoadRooms)
    ->ArgNames({"threads", "rooms"})
    ->Args({1, 500})
    ->Args({1, 625})
    ->Args({1, 750})
    ->Args({2, 1000})
    ->Args({2, 1250})
    ->Args({2, 1500})
    ->Args({4, 1000})
    ->Args({4, 1500})
    ->Args({4, 2000})
    ->Args({4, 2500})
    ->Args({8, 4000})
    ->Args({8, 5000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------------------------
// Connect until Joined: through a master to a game server, and on an "all" server.

struct JoinListener : net::SessionListener {
  bool joined = false;
  bool failed = false;
  net::ClientSession* session = nullptr;
  void OnConnectedToMaster() override { session->JoinRandom(net::JoinRandom{2, 1, {{"bench", "join"}}}); }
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
  const int64_t start = NowMicros();
  s.Connect("127.0.0.1", port, "bench", false, 5000);
  while (!l.joined && !l.failed && NowMicros() - start < 10'000'000) {
    s.Service();
    s.Flush();
  }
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
    state.SetIterationTime(ms / 1000.0);
  }
  ReportJoins(state, samples);
}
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
  net::RedisDirectory directory(redis.address(), [](std::string_view) {});
  net::DirectoryMatchmaker matchmaker(directory, nullptr, net::LogLevel::Error);
  net::ServerConfig mc;
  mc.port = 0;
  mc.logLevel = net::LogLevel::Error;
  net::RoomServer master(mc, nullptr);
  master.SetMatchmaker(&matchmaker);
  if (!master.Start()) return state.SkipWithError("master did not start");
  std::atomic<bool> stop{false};
  std::thread masterThread([&] { master.Run(stop); });
  std::vector<double> samples;
  for (auto _ : state) {
    const double ms = TimeOneJoin(master.port());
    if (ms < 0) {
      state.SkipWithError("join failed");
      break;
    }
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  stop = true;
  masterThread.join();
  game.Stop();
  ReportJoins(state, samples);
}
BENCHMARK(BM_JoinThroughMaster)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
