#pragma once
// The clock a room's devices share: the server's. A client estimates the server's clock from
// ClockSync round trips (the sample with the shortest round trip is the least skewed), stamps
// the calls whose moment matters with it, and the server bounds each stamp to what it could
// have been: never after the call arrived, at most kMaxCallAgeUs before.
#include <algorithm>
#include <array>
#include <cstdint>

#include "net/protocol.h"

namespace net {

/// The time the server passes on for a timed call that arrived at `arrivalUs` (server clock).
[[nodiscard]] inline uint64_t BoundCallTime(uint64_t claimedUs, uint64_t arrivalUs) {
  const uint64_t earliest = arrivalUs > limits::kMaxCallAgeUs ? arrivalUs - limits::kMaxCallAgeUs : 1;
  return std::clamp<uint64_t>(claimedUs, std::max<uint64_t>(earliest, 1), std::max<uint64_t>(arrivalUs, 1));
}

/// A client's estimate of the server's clock.
class SharedClockEstimate {
 public:
  /// One answered ClockSync: sent at `sentUs` and answered at `receivedUs` (local clock), with
  /// the server's clock reading `serverUs` in between.
  void AddSample(int64_t sentUs, int64_t receivedUs, int64_t serverUs) {
    const int64_t rtt = receivedUs - sentUs;
    if (rtt < 0) return;
    samples_[next_] = {rtt, serverUs + rtt / 2 - receivedUs};
    next_ = (next_ + 1) % samples_.size();
    count_ = std::min(count_ + 1, samples_.size());
  }
  /// True once a sample came in.
  [[nodiscard]] bool valid() const { return count_ > 0; }
  /// Server clock minus local clock, from the recent sample with the shortest round trip.
  [[nodiscard]] int64_t offsetUs() const {
    if (count_ == 0) return 0;
    const Sample* best = &samples_[0];
    for (size_t i = 1; i < count_; ++i)
      if (samples_[i].rtt < best->rtt) best = &samples_[i];
    return best->offset;
  }
  /// The server's clock now, given the local clock.
  [[nodiscard]] int64_t ServerTimeAt(int64_t localUs) const { return localUs + offsetUs(); }
  /// Forgets every sample (a new connection).
  void Reset() { count_ = next_ = 0; }

 private:
  struct Sample {
    int64_t rtt = 0;
    int64_t offset = 0;
  };
  std::array<Sample, 8> samples_{};
  size_t next_ = 0;
  size_t count_ = 0;
};

}  // namespace net
