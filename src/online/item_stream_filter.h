#pragma once
// The one streamed component of an item's network view: it streams the item's parts (the
// smoothing, then the body) in order, and leaves out the ticks of an item that has not moved
// since the values last sent, so a heap at rest costs almost nothing.
//
// "Not moved" allows for the heap's endless micro-settling: under half a millimetre, a tenth of
// a degree, a centimetre per second and a fiftieth of a radian per second, measured against the
// values the reader holds (the last ones sent), so the reader's copy never strays further than
// that from the writer's, however slowly the item creeps. After a move the next few ticks are
// still sent (a lost datagram cannot leave the reader behind) and an unmoved item is refreshed
// every `refreshEveryTicks`. The reader's smoothing treats a repeated value exactly like no value.
#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/network.h"

namespace quorbit {

class NetworkSmoothing;
class NetworkRigidbody;

class ItemStreamFilter : public rt::Component, public rt::StreamObserver {
 public:
  float positionTolerance = 0.0005f;        ///< world units
  float rotationToleranceDegrees = 0.1f;    ///< degrees
  float velocityTolerance = 0.01f;          ///< units per second
  float angularVelocityTolerance = 0.02f;   ///< radians per second
  int repeatsAfterChange = 3;               ///< ticks still sent after the last move
  int refreshEveryTicks = 50;               ///< after those, one unmoved tick in this many is sent

  /// The streamed parts, in the order their blocks follow each other.
  void SetParts(NetworkSmoothing& smoothing, NetworkRigidbody& body);
  /// Writing: the parts' blocks, or nothing for an unmoved item; reading: the parts in order.
  void OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) override;

  /// Ticks written so far, and ticks left out.
  [[nodiscard]] uint64_t ticksSent() const { return sent_; }
  [[nodiscard]] uint64_t ticksSkipped() const { return skipped_; }

 private:
  // What the reader's copy is given: the item's motion as the parts stream it.
  struct Snapshot {
    rt::Vec3 position{0.0f};
    rt::Quat rotation{1, 0, 0, 0};
    rt::Vec3 scale{1.0f};
    rt::Vec3 velocity{0.0f};
    rt::Vec3 angularVelocity{0.0f};
    bool gravity = true;
  };
  [[nodiscard]] Snapshot Take() const;
  [[nodiscard]] bool Moved(const Snapshot& now) const;
  void WriteParts(rt::Stream& stream, const rt::StreamInfo& info);
  void ReadParts(rt::Stream& stream, const rt::StreamInfo& info);

  rt::Ref<NetworkSmoothing> smoothing_;
  rt::Ref<NetworkRigidbody> body_;
  std::vector<uint8_t> scratch_;
  Snapshot last_;
  bool haveLast_ = false;
  int unchangedTicks_ = 0;
  uint64_t sent_ = 0;
  uint64_t skipped_ = 0;
};

}  // namespace quorbit
