#pragma once
// The room load generator's WebSocket half: the same rooms of two as the UDP generator (each
// master streaming its moving items at 25 ticks a second, the partner receipting every eighth
// tick), over the server's WebSocket door, on Boost.Beast clients of one io_context a thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "net/directory.h"

namespace benchload {

/// The WebSocket rooms, set up on start and streaming until the generator goes.
class WsRoomLoad {
 public:
  /// `rooms` rooms over `workers` threads; every client takes its seat in `directory` (as from
  /// a master, as a WebSocket player) and claims it on the host's WebSocket door.
  WsRoomLoad(int rooms, int workers, net::Directory& directory);
  ~WsRoomLoad();
  WsRoomLoad(const WsRoomLoad&) = delete;
  WsRoomLoad& operator=(const WsRoomLoad&) = delete;

  /// Rooms whose both players are in (the partner got its JoinEnd).
  [[nodiscard]] int ready() const;
  /// Opens and closes the measured window: latencies and sends are counted inside it only.
  void Measure(bool on);

  struct Result {
    double sentPerSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    double within20MsPct = 0, deliveredPct = 0;
    double generatorCpuSeconds = 0;
  };
  /// Stops the clients and returns the measured window's figures.
  Result Finish(double windowSeconds);

 private:
  class Worker;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace benchload
