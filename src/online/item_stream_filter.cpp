#include "online/item_stream_filter.h"

namespace quorbit {

void ItemStreamFilter::ForEachPart(rt::Stream& stream, const rt::StreamInfo& info) {
  for (const Part& p : parts_)
    if (p.owner) p.observer->OnSerializeView(stream, info);
}

void ItemStreamFilter::OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) {
  if (stream.IsReading()) {
    ForEachPart(stream, info);
    return;
  }
  scratch_.clear();
  rt::Stream probe = rt::Stream::Writer(scratch_);
  ForEachPart(probe, info);
  if (scratch_.empty()) return;  // nothing of this item is streamed from here

  bool send = true;
  if (haveLast_ && scratch_ == last_) {
    ++unchangedTicks_;
    const int beyond = unchangedTicks_ - repeatsAfterChange;
    send = beyond <= 0 || (refreshEveryTicks > 0 && beyond % refreshEveryTicks == 0);
  } else {
    unchangedTicks_ = 0;
    last_.swap(scratch_);
    haveLast_ = true;
  }
  if (!send) {
    ++skipped_;
    return;
  }
  ++sent_;
  // The parts write the same values again, now into the tick's stream.
  ForEachPart(stream, info);
}

}  // namespace quorbit
