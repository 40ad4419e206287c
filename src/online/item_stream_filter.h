#pragma once
// The one streamed component of an item's network view (it takes the whole block, so nothing
// may follow it in the view's list). It takes the values the item's parts
// (the smoothing, then the body) stream, and sends them as one compact block: quantized,
// bit-packed, and only the fields that changed since the values the reader last got. On the
// reader it decodes the block and hands the parts their values in their own order, so what
// they stream and what they do with it stays theirs.
//
// "Changed" allows for the heap's endless micro-settling: more than half a millimetre on an
// axis, a tenth of a degree, a centimetre per second or a fiftieth of a radian per second on an
// axis, measured against the decoded values last sent, so the reader's copy never strays
// further than that from the writer's, however slowly the item creeps.
//
// A field that went out once goes again only when it changes or when the readers' receipts say
// the tick that carried it was lost (then with its value of now). While some reader gives no
// receipts, a changed field still goes out with the next few blocks (a lost datagram cannot
// leave the reader behind) and an unchanged item refreshes every field once every
// `refreshEveryTicks`. The reader's smoothing treats a repeated value exactly like no value.
//
// When a tick's datagram cannot carry every item, the network sends the views that gathered
// the most urgency while they waited: an item's urgency each tick is one, and up to nine more
// the further it has moved since the values last sent, so the movers go first and nothing
// starves.
#include <cstdint>
#include <vector>

#include "match/network_parts.h"
#include "online/item_block.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/network.h"

namespace quorbit {

class NetworkSmoothing;
class NetworkRigidbody;

class ItemStreamFilter : public rt::Component, public rt::StreamObserver, public NetworkPart {
 public:
  float positionTolerance = 0.0005f;       ///< world units, per axis
  float rotationToleranceDegrees = 0.1f;   ///< degrees
  float velocityTolerance = 0.01f;         ///< units per second, per axis
  float angularVelocityTolerance = 0.02f;  ///< radians per second, per axis
  int repeatsAfterChange = 3;              ///< without receipts: blocks that still carry a field after it changed
  int refreshEveryTicks = 50;              ///< without receipts: an unchanged item sends every field this often

  /// The streamed parts, in the order their blocks follow each other.
  void SetParts(NetworkSmoothing& smoothing, NetworkRigidbody& body);
  /// Writing: the compact block, or nothing for an unchanged item; reading: the parts' values.
  void OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) override;
  /// The urgency of the block written this tick (1 to 10).
  [[nodiscard]] float StreamUrgency() const override { return urgency_; }
  /// Whether the block written this tick went out (a caller that never says sent it).
  void OnStreamSent(bool sent) override;

  /// Blocks sent so far, ticks with nothing to send, blocks left for a later tick, and blocks
  /// read that did not decode (dropped).
  [[nodiscard]] uint64_t ticksSent() const { return sent_; }
  [[nodiscard]] uint64_t ticksSkipped() const { return skipped_; }
  [[nodiscard]] uint64_t ticksDeferred() const { return deferred_; }
  [[nodiscard]] uint64_t blocksRejected() const { return rejected_; }
  /// Fields sent again because the tick that carried them was lost.
  [[nodiscard]] uint64_t fieldsResent() const { return resent_; }

 private:
  [[nodiscard]] stream::Schema SchemaOf() const;
  [[nodiscard]] bool Differs(stream::Field f, const stream::ItemState& now, const stream::ItemState& sent) const;
  [[nodiscard]] stream::ItemState Current() const;
  void WriteParts(rt::Stream& stream, const rt::StreamInfo& info);
  void Write(rt::Stream& stream, const rt::StreamInfo& info);
  void Read(rt::Stream& stream, const rt::StreamInfo& info);
  void Commit(bool sent);

  rt::Ref<NetworkSmoothing> smoothing_;
  rt::Ref<NetworkRigidbody> body_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> block_;

  // Writer: the reader's copy as of the last block sent, per field.
  stream::ItemState sentState_;
  int repeatsLeft_[6] = {};
  uint32_t sentInTick_[6] = {};  // the tick that last carried each field (0: none known)
  bool receipted_[6] = {};       // ... and every reader read it
  uint32_t receiptsGeneration_ = 0;
  bool haveSent_ = false;
  int ticksSinceSent_ = 0;
  float urgency_ = 0.0f;
  // The block of this tick, until the network says whether it went out.
  bool pending_ = false;
  uint32_t pendingMask_ = 0;
  uint32_t pendingChanged_ = 0;
  uint32_t pendingTick_ = 0;
  stream::ItemState pendingState_;

  // Reader: the values received so far.
  stream::ItemState received_;
  bool haveReceived_ = false;

  uint64_t sent_ = 0;
  uint64_t skipped_ = 0;
  uint64_t deferred_ = 0;
  uint64_t rejected_ = 0;
  uint64_t resent_ = 0;
};

}  // namespace quorbit
