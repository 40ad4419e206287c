/*
 * Packs the state of many views into one size-limited message and hands a received message back to
 * the views' observers. Write first lets the observers serialize into one shared buffer, then
 * picks blocks by urgency within the byte budget, and last appends the chosen ones in id order and
 * reports the outcome to the observers. Urgency and unspent bytes carry over from one call to the
 * next, so a writer belongs to a single stream.
 */
#include "roomnet/stream_ticks.h"

#include <algorithm>

namespace net {

// The result refers to a member buffer that the next call clears, so use or copy it before then.
const std::vector<uint8_t>& StreamTickWriter::Write(const std::vector<rt::NetworkView*>& views, int localId,
                                                    int ticksPerSecond,
                                                    const std::function<void(const std::string&)>& log, uint32_t tick,
                                                    const rt::StreamReceipts* receipts) {
  entries_.clear();
  bytes_.clear();
  blocks_.clear();
  for (rt::NetworkView* v : views) {
    // Observers run arbitrary code and may destroy the view; the reference tells whether it
    // survived, and whatever a dead view wrote is cut off again.
    const rt::Ref<rt::NetworkView> alive(v);
    const size_t offset = bytes_.size();
    rt::Stream stream = rt::Stream::Writer(bytes_);
    const rt::StreamInfo info{v, localId, tick, receipts};
    float urgency = 0.0f;
    for (rt::StreamObserver* o : v->observed()) o->OnSerializeView(stream, info);
    if (!alive) {
      bytes_.resize(offset);
      continue;
    }
    const size_t size = bytes_.size() - offset;
    if (size == 0) continue;
    for (rt::StreamObserver* o : v->observed()) urgency += o->StreamUrgency();
    // The floor of 0.001 lets a view reporting zero urgency still gain rank: after three ticks
    // left out it stands at 0.003 and passes one that has just started again.
    urgency = (waiting_[static_cast<uint32_t>(v->viewId())] += std::max(urgency, 1e-3f));
    blocks_.push_back({alive, static_cast<uint32_t>(v->viewId()), offset, size, urgency, false});
  }
  if (blocks_.empty()) {
    // A view that writes nothing loses its gathered urgency, here and in the swap at the end,
    // since only blocks left out this tick are carried over.
    waiting_.clear();
    return entries_;
  }

  // What this tick may spend: one message's worth, and what the byte rate has let build up.
  const double perTick = settings_.bytesPerSecond > 0 ? settings_.bytesPerSecond / std::max(1, ticksPerSecond) : 0;
  const double most = static_cast<double>(settings_.tickBudget);
  if (allowance_ < 0) allowance_ = most;
  // At 12000 bytes a second and 20 ticks a second each tick adds 600 bytes; the cap keeps a quiet
  // spell from saving up more than one full message.
  if (perTick > 0) allowance_ = std::min(most, allowance_ + perTick);
  else allowance_ = most;
  const size_t budget = static_cast<size_t>(std::min(most, allowance_));

  order_.resize(blocks_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(),
                   [&](size_t a, size_t b) { return blocks_[a].urgency > blocks_[b].urgency; });
  // Choose by urgency, each entry at its smallest; then, in id order, drop the least urgent
  // until the entries as written (some steps may need the long form) fit.
  size_t used = kStreamDataHeaderBytes;
  for (size_t i : order_) {
    Block& b = blocks_[i];
    // Measured from id 0, the widest step this id can need, so a block that passes fits a full
    // tick budget on its own.
    const size_t overhead = kStreamDataHeaderBytes + StreamEntrySize(0, b.viewId, 0) + 1;  // a 2-byte length
    const size_t most = std::min(limits::kMaxStreamEntryBytes,
                                 settings_.tickBudget > overhead ? settings_.tickBudget - overhead : 0);
    if (b.size > most) {
      if (log)
        log("view " + std::to_string(b.viewId) + " streams " + std::to_string(b.size) + " bytes a tick; at most " +
            std::to_string(most) + " are sent");
      continue;
    }
    const size_t need = StreamEntrySize(b.viewId - 1, b.viewId, b.size);
    // Go on rather than stop: a smaller block further down the order may still fit.
    if (used + need > budget) continue;
    used += need;
    b.chosen = true;
  }
  // Sizes are recounted after each drop, because removing an entry widens the id step of the one
  // after it.
  for (auto least = order_.rbegin(); least != order_.rend(); ++least) {
    size_t exact = kStreamDataHeaderBytes;
    uint32_t before = 0;
    for (const Block& b : blocks_)
      if (b.chosen) {
        exact += StreamEntrySize(before, b.viewId, b.size);
        before = b.viewId;
      }
    if (exact <= budget) break;
    blocks_[*least].chosen = false;
  }
  uint32_t previous = 0;
  for (Block& b : blocks_) {
    // Checked again here, as an observer told of an earlier block may have destroyed this view.
    const bool alive = b.view.get() != nullptr;
    const bool sent = b.chosen && alive &&
                      AppendStreamEntry(entries_, previous, b.viewId, bytes_.data() + b.offset, b.size);
    if (sent) {
      // Moves only past entries really written, since the reader adds each step to the last id it
      // received.
      previous = b.viewId;
      ++stats_.blocksSent;
    } else {
      ++stats_.blocksDeferred;
      if (alive) stillWaiting_[b.viewId] = b.urgency;
    }
    if (alive)
      for (rt::StreamObserver* o : b.view->observed()) o->OnStreamSent(sent);
  }
  // Only the views left out keep what they gathered; the others start again from nothing.
  waiting_.swap(stillWaiting_);
  stillWaiting_.clear();
  if (!entries_.empty()) {
    ++stats_.messages;
    const size_t message = kStreamDataHeaderBytes + entries_.size();
    stats_.bytes += message;
    if (perTick > 0) allowance_ -= static_cast<double>(message);
  }
  return entries_;
}

bool ReadStreamEntries(const uint8_t* entries, size_t size, int senderId,
                       const std::function<rt::NetworkView*(uint32_t viewId)>& find) {
  bool all = true;
  const bool wellFormed = ForEachStreamEntry(entries, size, [&](const StreamEntry& entry) {
    rt::NetworkView* v = find(entry.viewId);
    if (!v) {
      all = false;
      return;
    }
    // The observers share one reader, so each must consume exactly what its counterpart wrote or
    // the following ones start at the wrong byte.
    rt::Stream stream = rt::Stream::Reader(entry.data, entry.size);
    const rt::StreamInfo info{v, senderId};
    for (rt::StreamObserver* o : v->observed()) o->OnSerializeView(stream, info);
  });
  return wellFormed && all;
}

}  // namespace net
