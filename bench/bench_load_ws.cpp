// Rooms per game-server thread with half of them on the WebSocket door: the UDP generator's
// rooms and as many over WebSocket, on one real game server (its host threads, its directory
// thread) on a directory in memory; every client takes its seat there and claims it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "load_rooms.h"
#include "load_rooms_ws.h"
#include "net/clock.h"
#include "net/directory_memory.h"
#include "net/game_server.h"

namespace {

struct HalfWindow {
  benchload::WsRoomLoad* ws = nullptr;
  double cpuStart = 0;
  double cpuSeconds = 0;  // the whole process in the measured window
};

double ProcessSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The UDP generator opens and closes the window; the WebSocket half is measured in the same one.
void MeasureBoth(bool on, void* context) {
  auto* w = static_cast<HalfWindow*>(context);
  w->ws->Measure(on);
  if (on) w->cpuStart = ProcessSeconds();
  else w->cpuSeconds = ProcessSeconds() - w->cpuStart;
}

void BM_LoadRoomsHalfWebSocket(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int rooms = static_cast<int>(state.range(1));
  const int wsRooms = rooms / 2;
  for (auto _ : state) {
    auto directory = std::make_shared<net::MemoryDirectory>();
    net::GameServerConfig config;
    config.server.port = 0;
    config.server.maxClients = 4000;
    config.server.limits.maxConnectionsPerAddress = 4000;  // the whole load comes from loopback
    config.server.logLevel = net::LogLevel::Error;
    config.server.ws.enabled = true;
    config.server.ws.port = 0;
    config.threads = static_cast<size_t>(threads);
    config.publicHost = "127.0.0.1";
    net::GameServer game(config, directory, nullptr);
    if (!game.Start()) return state.SkipWithError("game server did not start");
    // The generators take the cores the server threads leave, half each (at least two threads each).
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const int workers = std::max(2, (static_cast<int>(cores) - threads) / 2);
    benchload::WsRoomLoad ws(wsRooms, workers, *directory);
    const int64_t setupEnd = net::NowMicros() + 60'000'000;
    while (ws.ready() < wsRooms && net::NowMicros() < setupEnd)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ws.ready() < wsRooms) {
      game.Kill();
      return state.SkipWithError("not every WebSocket room was set up");
    }
    HalfWindow window{&ws};
    const benchload::RoomLoadResult udp = benchload::RunRoomLoad(game.ports(), rooms - wsRooms, workers, MeasureBoth,
                                                                 &window, directory.get());
    const benchload::WsRoomLoad::Result r = ws.Finish(benchload::kMeasureSeconds);
    game.Kill();
    if (!udp.ready) return state.SkipWithError("not every UDP room was set up");
    state.counters["threads"] = threads;
    state.counters["rooms"] = rooms;
    state.counters["rooms_per_thread"] = static_cast<double>(rooms) / threads;
    state.counters["udp_p50_ms"] = udp.p50Ms;
    state.counters["udp_p99_ms"] = udp.p99Ms;
    state.counters["udp_delivered_pct"] = udp.deliveredPct;
    state.counters["ws_p50_ms"] = r.p50Ms;
    state.counters["ws_p99_ms"] = r.p99Ms;
    state.counters["ws_within_20ms_pct"] = r.within20MsPct;
    state.counters["ws_delivered_pct"] = r.deliveredPct;
    state.counters["sent_per_s"] = udp.sentPerSecond + r.sentPerSecond;
    const double generator = udp.generatorCpuSeconds + r.generatorCpuSeconds;
    state.counters["server_cpu_pct"] = 100.0 * (window.cpuSeconds - generator) / benchload::kMeasureSeconds;
    state.counters["generator_cpu_pct"] = 100.0 * generator / benchload::kMeasureSeconds;
  }
}
// One server thread at and past the goal of 1,200 rooms a thread, and two threads.
BENCHMARK(BM_LoadRoomsHalfWebSocket)
    ->ArgNames({"threads", "rooms"})
    ->Args({1, 600})
    ->Args({1, 1200})
    ->Args({1, 1500})
    ->Args({2, 2400})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
