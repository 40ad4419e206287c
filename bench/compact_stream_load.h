#pragma once
// The item stream of one tick as the load test sends it: every item of the heap moving, each
// encoded as the game encodes it, packed as the client packs a tick, in one stream message.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchload {

/// The tick's stream messages (one): as many of `items` moving items as fit a tick's budget,
/// taking turns from tick to tick; the first block starts with `nowUs` (the send time).
[[nodiscard]] std::vector<std::vector<uint8_t>> CompactTickPackets(uint32_t tick, int64_t nowUs, int items);

}  // namespace benchload

namespace benchload {

/// The stream of a heap of `items` recorded once, one tick for each turn of the items, and
/// replayed: a tick's bytes are a copy of its turn's recording with the tick number and the send
/// time written in. What the server relays is what CompactTickPackets makes, at a copy's cost.
class RecordedStream {
 public:
  explicit RecordedStream(int items);
  /// The stream message of `tick` sent at `nowUs`, written into `out` (room for the largest
  /// tick: `largest()` bytes); returns its size.
  size_t Write(uint32_t tick, int64_t nowUs, uint8_t* out) const;
  [[nodiscard]] size_t largest() const { return largest_; }

 private:
  struct Tick {
    std::vector<uint8_t> bytes;
    size_t timeAt = 0;  // where the send time sits
  };
  std::vector<Tick> ticks_;
  size_t largest_ = 0;
};

}  // namespace benchload
