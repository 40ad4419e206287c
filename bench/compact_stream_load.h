#pragma once
// The item stream of one tick as the load test sends it: every item of the heap moving, each
// encoded as the game encodes it, packed as the client packs a tick, in one stream message.
#include <cstdint>
#include <vector>

namespace benchload {

/// The tick's stream messages (one): as many of `items` moving items as fit a tick's budget,
/// taking turns from tick to tick; the first block starts with `nowUs` (the send time).
[[nodiscard]] std::vector<std::vector<uint8_t>> CompactTickPackets(uint32_t tick, int64_t nowUs, int items);

}  // namespace benchload
