/*
 * Sends the body's velocities and gravity flag from the client that controls the view, and holds
 * the copy on the other client to them. OnSerializeView only stores the velocities it reads and
 * FixedUpdate applies them in the physics steps, while gravity is set at once.
 */
#include "online/network_rigidbody.h"

#include "online/object_online.h"

namespace quorbit {

void NetworkRigidbody::Awake() { m_Body = GetComponent<rt::Rigidbody>(); }

void NetworkRigidbody::FixedUpdate() {
  const rt::NetworkView* view = GetComponent<rt::NetworkView>();
  if (view && view->isMine()) return;
  // While this device predicts the item, the received velocities would undo its own motion.
  if (const ObjectOnline* own = GetComponent<ObjectOnline>(); own && own->predicting()) return;
  rt::Rigidbody* body = m_Body.get();
  if (!body) return;
  speedLerp1 = 1.0f;
  const rt::Vec3 v = body->velocity();
  // With a factor of 1 the old velocity cancels out and the body takes the received one whole.
  body->SetVelocity(v + (velocityReceived - v) * rt::Clamp01(speedLerp1));
  const rt::Vec3 w = body->angularVelocity();
  body->SetAngularVelocity(w + (angularVelocityReceived - w) * rt::Clamp01(speedLerp1));
}

void NetworkRigidbody::OnSerializeView(rt::Stream& stream, const rt::StreamInfo& info) {
  const rt::NetworkView* view = GetComponent<rt::NetworkView>();
  if (!view || !info.view || info.view->viewId() != view->viewId()) return;
  const bool mine = view->isMine();
  const bool room = view->isRoomObject();
  const bool master = engine().network().isMasterClient();
  const bool write = stream.IsWriting() && mine && (!room || master);
  const bool read = stream.IsReading() && !mine && (!room || !master);
  rt::Rigidbody* body = m_Body.get();
  if (write) {
    const rt::Vec3 zero(0.0f);
    // Without a body the fields are still written, as zero velocity and gravity on, so the block
    // keeps the layout the reader expects.
    if (m_SynchronizeVelocity) stream.SendNext(body ? body->velocity() : zero);
    if (m_SynchronizeAngularVelocity) stream.SendNext(body ? body->angularVelocity() : zero);
    if (m_SynchronizeUseGravity) stream.SendNext(body ? body->useGravity() : true);
    return;
  }
  if (!read) return;
  // A short or damaged block changes nothing.
  if (m_SynchronizeVelocity) {
    const rt::Vec3 v = stream.ReceiveVec3();
    if (!stream.ok()) return;
    velocityReceived = v;
  }
  if (m_SynchronizeAngularVelocity) {
    const rt::Vec3 w = stream.ReceiveVec3();
    if (!stream.ok()) return;
    angularVelocityReceived = w;
  }
  if (m_SynchronizeUseGravity) {
    const bool gravity = stream.ReceiveBool();
    if (stream.ok() && body) body->SetUseGravity(gravity);
  }
}

}  // namespace quorbit
