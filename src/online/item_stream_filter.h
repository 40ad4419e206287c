#pragma once
// The one streamed component of an item's network view: it streams the item's parts (the
// smoothing, then the body) in order, and leaves out the ticks of an item that has not moved.
// An item that stops is still sent for a few ticks (so a lost datagram cannot leave the reader
// behind) and then once every `refreshEveryTicks`; the reader's smoothing treats an unchanged
// value exactly like no value, so what it shows does not change.
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/network.h"

namespace quorbit {

class ItemStreamFilter : public rt::Component, public rt::StreamObserver {
 public:
  int repeatsAfterChange = 3;   ///< identical ticks still sent after the last change
  int refreshEveryTicks = 50;   ///< after those, one identical tick in this many is sent

  /// Adds a streamed part after those added before (its block follows theirs).
  template <class T>
  void AddPart(T& part) {
    parts_.push_back({rt::Ref<rt::Component>(static_cast<rt::Component*>(&part)), static_cast<rt::StreamObserver*>(&part)});
  }
  /// Writing: the parts' blocks, or nothing for an unmoved item; reading: the parts in order.
  void OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) override;

  /// Ticks written so far, and ticks left out.
  [[nodiscard]] uint64_t ticksSent() const { return sent_; }
  [[nodiscard]] uint64_t ticksSkipped() const { return skipped_; }

 private:
  struct Part {
    rt::Ref<rt::Component> owner;
    rt::StreamObserver* observer;
  };
  void ForEachPart(rt::Stream& stream, const rt::StreamInfo& info);

  std::vector<Part> parts_;
  std::vector<uint8_t> last_;
  std::vector<uint8_t> scratch_;
  bool haveLast_ = false;
  int unchangedTicks_ = 0;
  uint64_t sent_ = 0;
  uint64_t skipped_ = 0;
};

}  // namespace quorbit
