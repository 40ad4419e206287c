#pragma once
// The room load generator: rooms of two, each master streaming 102 moving items at 25 ticks a
// second to its partner, who receipts every eighth tick it read as the game's reader does;
// spread evenly over one or more server hosts. What it measures is the delay of each streamed
// tick from the master's send to the partner's receipt.
#include <array>
#include <cstdint>
#include <vector>

#include "net/directory.h"

namespace benchload {

struct RoomLoadResult {
  bool ready = false;          ///< every room was set up
  int roomsReady = 0;          ///< rooms set up (of those asked for)
  int setupRetries = 0;        ///< rooms set up again after the server dropped a peer of theirs
  std::array<int, 3> stuck{};  ///< peers of rooms not set up: connecting, hello sent, room asked for
  double sentPerSecond = 0;    ///< stream datagrams the masters sent
  double p50Ms = 0;
  double p99Ms = 0;
  double within20MsPct = 0;  ///< ticks delivered within 20 ms, of those sent
  double deliveredPct = 0;
  double generatorCpuSeconds = 0;  ///< the generator threads' CPU time in the measured window
};

/// Runs `rooms` rooms over the hosts at `ports` (room i on host i % ports.size()), with
/// `workers` client threads, for a warm-up and a measured window. `measuring` is called with
/// true when the window opens and false when it closes (to read the servers' CPU time). With a
/// `directory`, every client takes a seat there first, as from a master, and claims it on the
/// game host the directory chose (then `ports` only sizes the worker groups).
RoomLoadResult RunRoomLoad(const std::vector<uint16_t>& ports, int rooms, int workers,
                           void (*measuring)(bool, void*) = nullptr, void* context = nullptr,
                           net::Directory* directory = nullptr);

/// Seconds of the measured window.
inline constexpr double kMeasureSeconds = 5.0;

/// CPU seconds the calling thread has used.
double ThreadCpuSeconds();

}  // namespace benchload
