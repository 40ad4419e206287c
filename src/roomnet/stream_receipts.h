#pragma once
// The stream writer's book of what its readers read: each reader's latest receipt (the latest
// tick it read and which of the 32 before it), answering for a tick whether every reader read
// it, some reader lost it, or it is still on its way.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/network.h"

namespace net {

class StreamReceiptBook : public rt::StreamReceipts {
 public:
  /// A reader whose latest receipt is this many ticks old no longer counts as saying.
  static constexpr uint32_t kStaleTicks = 25;

  /// Before writing `tick`: who reads it.
  void Begin(const std::vector<int>& readers, uint32_t tick);
  /// A receipt from `reader`; an older one than it sent before is ignored.
  void Add(int reader, uint32_t tick, uint32_t earlier);
  /// Forgets every reader and receipt (a new room, a new master).
  void Clear();

  [[nodiscard]] bool tracking() const override;
  [[nodiscard]] uint32_t generation() const override { return generation_; }
  [[nodiscard]] rt::StreamDelivery DeliveryOf(uint32_t tick) const override;

 private:
  struct Receipt {
    uint32_t latest = 0;
    uint32_t earlier = 0;
  };
  std::vector<int> readers_;
  std::unordered_map<int, Receipt> receipts_;
  uint32_t tick_ = 0;
  uint32_t generation_ = 1;
};

}  // namespace net
