/*
 * Turns the readers' receipts into one verdict per tick: Begin names the current readers, Add
 * stores what each reports, and DeliveryOf answers Untracked until every one of them has a recent
 * receipt.
 */
#include "roomnet/stream_receipts.h"

#include <algorithm>

namespace net {

void StreamReceiptBook::Begin(const std::vector<int>& readers, uint32_t tick) {
  tick_ = tick;
  if (readers == readers_) return;
  readers_ = readers;
  // A reader who stays keeps its receipt; a newcomer has none, so tracking() is false until its
  // first one arrives.
  std::erase_if(receipts_,
                [&](const auto& r) { return std::find(readers_.begin(), readers_.end(), r.first) == readers_.end(); });
  ++generation_;
}

void StreamReceiptBook::Add(int reader, uint32_t tick, uint32_t earlier) {
  if (tick == 0) return;
  Receipt& r = receipts_[reader];
  if (tick < r.latest) return;
  if (tick == r.latest) r.earlier |= earlier;
  else r = Receipt{tick, earlier};
}

void StreamReceiptBook::Clear() {
  readers_.clear();
  receipts_.clear();
  ++generation_;
}

bool StreamReceiptBook::tracking() const {
  if (readers_.empty()) return false;
  for (int reader : readers_) {
    const auto it = receipts_.find(reader);
    if (it == receipts_.end() || it->second.latest + kStaleTicks < tick_) return false;
  }
  return true;
}

rt::StreamDelivery StreamReceiptBook::DeliveryOf(uint32_t tick) const {
  if (!tracking()) return rt::StreamDelivery::Untracked;
  bool inFlight = false;
  for (int reader : readers_) {
    const Receipt& r = receipts_.at(reader);
    if (tick > r.latest) {
      // Keep looking: a loss at a later reader outranks a tick still in flight here.
      inFlight = true;
      continue;
    }
    // With latest 40, tick 37 is 3 back and sits in bit 2; a tick more than 32 back counts as
    // lost.
    const uint32_t back = r.latest - tick;
    const bool read = back == 0 || (back <= 32 && ((r.earlier >> (back - 1)) & 1u));
    if (!read) return rt::StreamDelivery::Lost;
  }
  return inFlight ? rt::StreamDelivery::InFlight : rt::StreamDelivery::Read;
}

}  // namespace net
