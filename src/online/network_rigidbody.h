#pragma once
// Streams an item body's linear velocity, angular velocity and gravity switch from the client
// that controls it, and on the other client imposes them on the copy in every physics step.
#include "match/network_parts.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/network.h"
#include "platform/physics.h"

namespace quorbit {

class NetworkRigidbody : public rt::Component, public rt::StreamObserver, public NetworkPart {
 public:
  // Settings (the item template's; these are the defaults).
  bool m_SynchronizeVelocity = true;         ///< stream the linear velocity
  bool m_SynchronizeAngularVelocity = true;  ///< stream the angular velocity
  bool m_SynchronizeUseGravity = true;       ///< stream the gravity switch

  // State.
  rt::Ref<rt::Rigidbody> m_Body;           ///< the streamed body
  rt::Vec3 velocityReceived{0.0f};         ///< last received linear velocity
  rt::Vec3 angularVelocityReceived{0.0f};  ///< last received angular velocity
  float speedLerp1 = 0.0f;                 ///< velocity blend factor (1 every step)

  /// Takes the body.
  void Awake() override;
  /// On the reader, gives the body the received velocities.
  void FixedUpdate() override;
  /// Writes or reads the block of the view it belongs to.
  void OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) override;
};

}  // namespace quorbit
