#include "online/item_stream_filter.h"

#include <cmath>

#include "online/network_rigidbody.h"
#include "online/network_smoothing.h"
#include "platform/physics.h"

namespace quorbit {

void ItemStreamFilter::SetParts(NetworkSmoothing& smoothing, NetworkRigidbody& body) {
  smoothing_ = &smoothing;
  body_ = &body;
}

void ItemStreamFilter::WriteParts(rt::Stream& stream, const rt::StreamInfo& info) {
  if (NetworkSmoothing* s = smoothing_.get()) s->OnSerializeView(stream, info);
  if (NetworkRigidbody* b = body_.get()) b->OnSerializeView(stream, info);
}

void ItemStreamFilter::ReadParts(rt::Stream& stream, const rt::StreamInfo& info) { WriteParts(stream, info); }

ItemStreamFilter::Snapshot ItemStreamFilter::Take() const {
  Snapshot s;
  const rt::GameObject& self = gameObject();
  const NetworkSmoothing* smoothing = smoothing_.get();
  s.position = smoothing && smoothing->isLocalPosition ? self.localPosition() : self.position();
  s.rotation = self.rotation();
  s.scale = self.localScale();
  if (const rt::Rigidbody* body = GetComponent<rt::Rigidbody>()) {
    s.velocity = body->velocity();
    s.angularVelocity = body->angularVelocity();
    s.gravity = body->useGravity();
  }
  return s;
}

bool ItemStreamFilter::Moved(const Snapshot& now) const {
  if (glm::distance(now.position, last_.position) > positionTolerance) return true;
  if (glm::distance(now.scale, last_.scale) > positionTolerance) return true;
  if (rt::AngleDegrees(now.rotation, last_.rotation) > rotationToleranceDegrees) return true;
  // The same orientation with the other sign still reads as new on the reader's side.
  if (glm::dot(now.rotation, last_.rotation) < 0.0f) return true;
  if (glm::distance(now.velocity, last_.velocity) > velocityTolerance) return true;
  if (glm::distance(now.angularVelocity, last_.angularVelocity) > angularVelocityTolerance) return true;
  return now.gravity != last_.gravity;
}

void ItemStreamFilter::OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) {
  if (stream.IsReading()) {
    ReadParts(stream, info);
    return;
  }
  // Only the client that writes this item goes on.
  scratch_.clear();
  rt::Stream probe = rt::Stream::Writer(scratch_);
  WriteParts(probe, info);
  if (scratch_.empty()) return;

  const Snapshot now = Take();
  bool send = true;
  if (!haveLast_ || Moved(now)) {
    unchangedTicks_ = 0;
  } else {
    ++unchangedTicks_;
    const int beyond = unchangedTicks_ - repeatsAfterChange;
    send = beyond <= 0 || (refreshEveryTicks > 0 && beyond % refreshEveryTicks == 0);
  }
  if (!send) {
    ++skipped_;
    return;
  }
  ++sent_;
  last_ = now;
  haveLast_ = true;
  WriteParts(stream, info);
}

}  // namespace quorbit
