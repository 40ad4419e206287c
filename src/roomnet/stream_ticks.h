#pragma once
// One serialization tick of a client's owned views, packed into a single stream message, and
// the reading of a received one. The blocks go out whole, in view-id order, ids as small steps:
// when they do not all fit the tick's budget (one datagram's payload, and the share of a byte
// rate the tick may spend), the views that have gathered the most urgency go now and the rest
// wait. A view gathers its components' urgency each tick it is left out and starts again from
// nothing once sent, so every view gets its turn.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/protocol.h"
#include "platform/network.h"

namespace net {

/// Packs the blocks of one tick.
class StreamTickWriter {
 public:
  struct Settings {
    size_t tickBudget = limits::kStreamTickBudget;  ///< most bytes of a tick's stream message
    double bytesPerSecond = 12000;                  ///< most stream bytes a second on average (0: no limit)
  };
  struct Stats {
    uint64_t messages = 0;        ///< stream messages written
    uint64_t blocksSent = 0;      ///< blocks that went out
    uint64_t blocksDeferred = 0;  ///< blocks left for a later tick
    uint64_t bytes = 0;           ///< bytes of the messages, headers included
  };

  StreamTickWriter() = default;
  explicit StreamTickWriter(Settings settings) : settings_(settings) {}

  /// Serializes `views` (alive, owned, in ascending id order) for one tick of a stream written
  /// `ticksPerSecond` times a second, and returns the entries of the tick's message (empty when
  /// there is nothing to send). Every observer that wrote a block is told whether it went out.
  /// `log` gets one line for a block that can never fit.
  /// `tick` and `receipts` are handed to the observers (see rt::StreamInfo).
  const std::vector<uint8_t>& Write(const std::vector<rt::NetworkView*>& views, int localId, int ticksPerSecond,
                                    const std::function<void(const std::string&)>& log, uint32_t tick = 0,
                                    const rt::StreamReceipts* receipts = nullptr);

  [[nodiscard]] const Settings& settings() const { return settings_; }
  void SetSettings(const Settings& s) { settings_ = s; }
  [[nodiscard]] const Stats& stats() const { return stats_; }

 private:
  struct Block {
    rt::Ref<rt::NetworkView> view;
    uint32_t viewId;
    size_t offset, size;
    float urgency;
    bool chosen;
  };
  Settings settings_;
  Stats stats_;
  std::unordered_map<uint32_t, float> waiting_;  // urgency a view has gathered while left out
  std::unordered_map<uint32_t, float> stillWaiting_;
  double allowance_ = -1;  // bytes the rate lets the next ticks spend; starts at one tick's budget
  std::vector<uint8_t> bytes_;
  std::vector<Block> blocks_;
  std::vector<size_t> order_;
  std::vector<uint8_t> entries_;
};

/// Hands each well-formed entry of a received stream message to the observers of the view
/// `find` returns for its id (none: the entry is skipped), reading in the order they stream.
/// True when every entry reached a view.
[[nodiscard]] bool ReadStreamEntries(const uint8_t* entries, size_t size, int senderId,
                                     const std::function<rt::NetworkView*(uint32_t viewId)>& find);

}  // namespace net
