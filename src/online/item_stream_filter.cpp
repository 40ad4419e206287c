/*
 * Stands between an item's network stream and its smoothing and body parts, so that only fields
 * worth sending travel. A write lets the parts fill a scratch buffer, parses it, picks the
 * changed, lost, repeated or refreshed fields and sends them as one block. That block stays
 * pending until OnStreamSent, or failing that the next write, settles it, and only then does the
 * record of what was sent move on. A read merges the block into the last received values and
 * replays the full set to the parts.
 */
#include "online/item_stream_filter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "online/network_rigidbody.h"
#include "online/network_smoothing.h"
#include "online/stream_quantize.h"
#include "platform/physics.h"

namespace quorbit {

namespace {

using stream::Field;

// How far a move counts for the urgency: this much movement adds as much as waiting one tick.
constexpr float kUrgencyPosition = 0.1f;  // world units
constexpr float kUrgencyDegrees = 10.0f;
constexpr float kUrgencyVelocity = 2.0f;         // units per second
constexpr float kUrgencyAngularVelocity = 4.0f;  // radians per second
constexpr float kMostMoveUrgency = 9.0f;         // a mover gathers at most ten times a still item's

// The largest difference on one axis, not the distance: (0, 0, 0) to (3, 4, 0) gives 4, not 5.
float LargestAxis(const rt::Vec3& a, const rt::Vec3& b) {
  const rt::Vec3 d = glm::abs(a - b);
  return std::max({d.x, d.y, d.z});
}

rt::Vec3 ClampTo(const rt::Vec3& v, const stream::Range& r) { return glm::clamp(v, rt::Vec3(r.min), rt::Vec3(r.max)); }

rt::Vec3 ClampPosition(const rt::Vec3& p) {
  return rt::Vec3(std::clamp(p.x, stream::kPositionX.min, stream::kPositionX.max),
                  std::clamp(p.y, stream::kPositionY.min, stream::kPositionY.max),
                  std::clamp(p.z, stream::kPositionZ.min, stream::kPositionZ.max));
}

// The values as the reader decodes them.
stream::ItemState Decoded(const stream::ItemState& s) {
  // Scale and gravity are taken over unchanged; the other four go through the quantizer, so later
  // comparisons are against what the reader holds.
  stream::ItemState d = s;
  d.position = stream::RoundTripPosition(s.position);
  d.rotation = stream::RoundTripRotation(s.rotation);
  d.velocity = stream::RoundTripVelocity(s.velocity);
  d.angularVelocity = stream::RoundTripAngularVelocity(s.angularVelocity);
  return d;
}

void CopyField(Field f, const stream::ItemState& from, stream::ItemState& to) {
  switch (f) {
    case Field::Position: to.position = from.position; break;
    case Field::Rotation: to.rotation = from.rotation; break;
    case Field::Scale: to.scale = from.scale; break;
    case Field::Velocity: to.velocity = from.velocity; break;
    case Field::AngularVelocity: to.angularVelocity = from.angularVelocity; break;
    case Field::Gravity: to.gravity = from.gravity; break;
  }
}

// The parts' typed values, in the schema's order.
bool ParseTyped(const std::vector<uint8_t>& typed, const stream::Schema& schema, stream::ItemState& s) {
  rt::Stream r = rt::Stream::Reader(typed.data(), typed.size());
  for (int i = 0; i < schema.count; ++i) {
    switch (schema.fields[i]) {
      case Field::Position: s.position = r.ReceiveVec3(); break;
      case Field::Rotation: s.rotation = r.ReceiveQuat(); break;
      case Field::Scale: s.scale = r.ReceiveVec3(); break;
      case Field::Velocity: s.velocity = r.ReceiveVec3(); break;
      case Field::AngularVelocity: s.angularVelocity = r.ReceiveVec3(); break;
      case Field::Gravity: s.gravity = r.ReceiveBool(); break;
    }
  }
  // The bytes must be used up exactly. A shortfall or a remainder means the parts wrote other
  // fields than the schema lists, and the write is then dropped.
  return r.ok() && r.remaining() == 0;
}

void WriteTyped(const stream::Schema& schema, const stream::ItemState& s, rt::Stream& w) {
  for (int i = 0; i < schema.count; ++i) {
    switch (schema.fields[i]) {
      case Field::Position: w.SendNext(s.position); break;
      case Field::Rotation: w.SendNext(s.rotation); break;
      case Field::Scale: w.SendNext(s.scale); break;
      case Field::Velocity: w.SendNext(s.velocity); break;
      case Field::AngularVelocity: w.SendNext(s.angularVelocity); break;
      case Field::Gravity: w.SendNext(s.gravity); break;
    }
  }
}

}  // namespace

void ItemStreamFilter::SetParts(NetworkSmoothing& smoothing, NetworkRigidbody& body) {
  smoothing_ = &smoothing;
  body_ = &body;
}

// Smoothing fields come before body fields because WriteParts calls the parts in that order, and
// bit i of every mask means entry i here. With position, rotation and velocity switched on,
// velocity is bit 2, mask value 4.
stream::Schema ItemStreamFilter::SchemaOf() const {
  stream::Schema s;
  if (const NetworkSmoothing* m = smoothing_.get()) {
    if (m->isSyncPosition) s.Add(Field::Position);
    if (m->isSyncRotation) s.Add(Field::Rotation);
    if (m->isSynceScale) s.Add(Field::Scale);
  }
  if (const NetworkRigidbody* b = body_.get()) {
    if (b->m_SynchronizeVelocity) s.Add(Field::Velocity);
    if (b->m_SynchronizeAngularVelocity) s.Add(Field::AngularVelocity);
    if (b->m_SynchronizeUseGravity) s.Add(Field::Gravity);
  }
  return s;
}

// The live value is clamped to the range the stream can carry before it is compared. Otherwise an
// item beyond the range would differ from its decoded copy on every tick and be sent without end.
// A difference equal to the tolerance does not count.
bool ItemStreamFilter::Differs(Field f, const stream::ItemState& now, const stream::ItemState& sent) const {
  switch (f) {
    case Field::Position: return LargestAxis(ClampPosition(now.position), sent.position) > positionTolerance;
    case Field::Rotation: return stream::AngleBetweenDegrees(now.rotation, sent.rotation) > rotationToleranceDegrees;
    case Field::Scale: return LargestAxis(now.scale, sent.scale) > positionTolerance;
    case Field::Velocity:
      return LargestAxis(ClampTo(now.velocity, stream::kVelocity), sent.velocity) > velocityTolerance;
    case Field::AngularVelocity:
      return LargestAxis(ClampTo(now.angularVelocity, stream::kAngularVelocity), sent.angularVelocity) >
             angularVelocityTolerance;
    case Field::Gravity: return now.gravity != sent.gravity;
  }
  return true;
}

// The item's own state, used as the base for the first block received. Velocities stay at zero,
// and gravity stays true when there is no rigidbody.
stream::ItemState ItemStreamFilter::Current() const {
  stream::ItemState s;
  const rt::GameObject& self = gameObject();
  const NetworkSmoothing* smoothing = smoothing_.get();
  s.position = smoothing && smoothing->isLocalPosition ? self.localPosition() : self.position();
  s.rotation = self.rotation();
  s.scale = self.localScale();
  if (const rt::Rigidbody* body = GetComponent<rt::Rigidbody>()) s.gravity = body->useGravity();
  return s;
}

// Serves both directions: given a writer the parts append their values, given a reader they take
// them.
void ItemStreamFilter::WriteParts(rt::Stream& stream, const rt::StreamInfo& info) {
  if (NetworkSmoothing* s = smoothing_.get()) s->OnSerializeView(stream, info);
  if (NetworkRigidbody* b = body_.get()) b->OnSerializeView(stream, info);
}

void ItemStreamFilter::OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) {
  if (stream.IsReading()) Read(stream, info);
  else Write(stream, info);
}

void ItemStreamFilter::Write(rt::Stream& stream, const rt::StreamInfo& info) {
  if (pending_) Commit(true);  // nobody said: the block went out with the caller's stream
  urgency_ = 0.0f;
  // Only the client that writes this item goes on: the parts write nothing elsewhere.
  scratch_.clear();
  rt::Stream probe = rt::Stream::Writer(scratch_);
  WriteParts(probe, info);
  if (scratch_.empty()) return;
  const stream::Schema schema = SchemaOf();
  stream::ItemState now;
  if (!ParseTyped(scratch_, schema, now)) return;

  // Receipts count only with a nonzero tick, since 0 in sentInTick_ means there is no tick to look
  // up.
  const rt::StreamReceipts* receipts = info.receipts && info.tick != 0 && info.receipts->tracking() ? info.receipts
                                                                                                    : nullptr;
  if (receipts && receipts->generation() != receiptsGeneration_) {
    // Other readers: what the earlier ones read says nothing of theirs.
    receiptsGeneration_ = receipts->generation();
    std::fill(std::begin(receipted_), std::end(receipted_), false);
  }
  uint32_t changed = 0, carry = 0, lost = 0;
  for (int i = 0; i < schema.count; ++i) {
    const uint32_t bit = 1u << i;
    if (!haveSent_ || Differs(schema.fields[i], now, sentState_)) changed |= bit;
    if (receipts) {
      // A field whose tick is neither read nor lost yet is left alone, so it is not sent again
      // while its receipt is open. A lost one is carried again even if its value has not changed
      // since.
      if (!receipted_[i] && sentInTick_[i] != 0) {
        const rt::StreamDelivery d = receipts->DeliveryOf(sentInTick_[i]);
        if (d == rt::StreamDelivery::Read) receipted_[i] = true;
        else if (d == rt::StreamDelivery::Lost) lost |= bit;
      }
      if ((changed | lost) & bit) carry |= bit;
    } else if ((changed & bit) || repeatsLeft_[i] > 0) {
      // Without receipts, an unchanged field is still repeated a few times to cover for lost
      // packets.
      carry |= bit;
    }
  }
  // With refreshEveryTicks at 10, nine skipped writes bring the count to 9 and the tenth carries
  // every field.
  const bool refresh = !receipts && refreshEveryTicks > 0 && ticksSinceSent_ + 1 >= refreshEveryTicks;
  if (!haveSent_ || refresh) carry = schema.all();
  resent_ += static_cast<uint64_t>(std::popcount(lost & ~changed));
  if (carry == 0) {
    ++skipped_;
    ++ticksSinceSent_;
    return;
  }

  const stream::ItemState decoded = Decoded(now);
  // Each term is a movement in units of its own scale: 0.2 units of travel and a 10 degree turn
  // give 2 + 1, so the urgency is 4. An item never sent gets the full 10.
  const float moved = LargestAxis(now.position, sentState_.position) / kUrgencyPosition +
                      stream::AngleBetweenDegrees(now.rotation, sentState_.rotation) / kUrgencyDegrees +
                      LargestAxis(now.velocity, sentState_.velocity) / kUrgencyVelocity +
                      LargestAxis(now.angularVelocity, sentState_.angularVelocity) / kUrgencyAngularVelocity;
  urgency_ = 1.0f + (haveSent_ ? std::min(kMostMoveUrgency, moved) : kMostMoveUrgency);

  block_.clear();
  stream::EncodeItemBlock(schema, carry, now, block_);
  stream.SendBytes(block_.data(), block_.size());
  pending_ = true;
  pendingTick_ = info.tick;
  pendingMask_ = carry;
  pendingChanged_ = changed;
  pendingState_ = decoded;
  ++sent_;
}

void ItemStreamFilter::OnStreamSent(bool sent) {
  if (pending_) Commit(sent);
}

// A block that did not go out leaves sentState_ as it was, so the next write finds the same
// differences and tries again. The flags behind the schema must not change in between, because
// pendingMask_ is read against a schema built anew.
void ItemStreamFilter::Commit(bool sent) {
  pending_ = false;
  if (!sent) {
    --sent_;
    ++deferred_;
    ++ticksSinceSent_;
    return;
  }
  const stream::Schema schema = SchemaOf();
  for (int i = 0; i < schema.count; ++i) {
    const uint32_t bit = 1u << i;
    // Fields left out keep their old sent value, so slow drift adds up against it until it passes
    // the tolerance.
    if (!(pendingMask_ & bit)) continue;
    CopyField(schema.fields[i], pendingState_, sentState_);
    // With repeatsAfterChange at 2, a change is followed by two more sends, counting 2, 1, 0; a
    // new change starts the count over.
    repeatsLeft_[i] = (pendingChanged_ & bit) ? repeatsAfterChange : std::max(0, repeatsLeft_[i] - 1);
    sentInTick_[i] = pendingTick_;
    receipted_[i] = false;
  }
  haveSent_ = true;
  ticksSinceSent_ = 0;
}

void ItemStreamFilter::Read(rt::Stream& stream, const rt::StreamInfo& info) {
  const auto [data, size] = stream.ReceiveRest();
  const stream::Schema schema = SchemaOf();
  if (schema.count == 0) return;
  // Fields missing from the first block must still have a value to hand to the parts, so the
  // item's present state fills them.
  if (!haveReceived_) received_ = Current();
  uint32_t mask = 0;
  stream::ItemState got = received_;
  if (!stream::DecodeItemBlock(schema, data, size, mask, got)) {
    ++rejected_;  // a damaged block is dropped, nothing else
    return;
  }
  received_ = got;
  haveReceived_ = true;
  // The parts take every field in their order; one the block left out is the value they hold.
  scratch_.clear();
  rt::Stream typed = rt::Stream::Writer(scratch_);
  WriteTyped(schema, received_, typed);
  rt::Stream parts = rt::Stream::Reader(scratch_.data(), scratch_.size());
  WriteParts(parts, info);
}

}  // namespace quorbit
