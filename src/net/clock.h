#pragma once
// The room service's one clock: microseconds of a monotonic clock, for every deadline, rate and
// round trip it measures.
#include <chrono>
#include <cstdint>

namespace net {

/// Microseconds of a monotonic clock.
[[nodiscard]] inline int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace net
