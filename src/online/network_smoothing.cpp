/*
 * Streams the item's pose from the controlling client and eases the other client's copy toward it.
 * OnSerializeView only stores what it reads in realPos, realRot and realScale; FixedUpdate sets
 * the send rates and, for a copy that is not being predicted, calls Smooth. Smooth moves the copy
 * first and then measures how long the received values stay unchanged, and that interval gives
 * LerpFactor its step size from the next step on.
 */
#include "online/network_smoothing.h"

#include <cmath>

#include "online/object_online.h"

namespace quorbit {

namespace {
constexpr int kStartSendRate = 100;
constexpr int kStartSerializationRate = 50;
constexpr float kFactorDivisor = 3.5f;
// Below this squared distance two received positions count as the same.
constexpr float kSamePositionSquared = 9.99999944e-11f;
// Above this dot product two received rotations count as the same.
constexpr float kSameRotationDot = 0.99999899f;

float QuatDot(const rt::Quat& a, const rt::Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

enum class Role { None, Write, Read, ReadRoomObject };

// Who writes and who reads: player-owned objects by their owner, room objects by the master.
Role RoleOf(const rt::Component& c, const rt::Stream& stream) {
  const rt::NetworkView* view = c.GetComponent<rt::NetworkView>();
  const bool mine = view && view->isMine();
  const bool room = view && view->isRoomObject();
  const bool master = c.engine().network().isMasterClient();
  // A stream whose direction does not fit the ownership gets None, so a client never writes an
  // item it does not control, nor overwrites one it does.
  if (mine && !room && stream.IsWriting()) return Role::Write;
  if (!mine && !room && stream.IsReading()) return Role::Read;
  if (room && master && mine && stream.IsWriting()) return Role::Write;
  if (room && !master && !mine && stream.IsReading()) return Role::ReadRoomObject;
  return Role::None;
}
}  // namespace

NetworkSmoothing::Rates NetworkSmoothing::RatesForStep(float stepLength) {
  // Written as a negation so that NaN falls back to the start rates too. A step of 0.02 s gives 50
  // sends and 25 serializations per second.
  if (!(stepLength > 0.0f)) return {kStartSendRate, kStartSerializationRate};
  const float perSecond = 1000.0f / (stepLength * 1000.0f);
  // The bound keeps the cast to int in range for tiny steps.
  const int send = std::isfinite(perSecond) && perSecond < 1e6f ? static_cast<int>(perSecond) : kStartSendRate;
  return {send, send / 2};
}

void NetworkSmoothing::Awake() { myTransform = &gameObject(); }

void NetworkSmoothing::Start() {
  rt::Network& net = engine().network();
  net.SetSendRate(kStartSendRate);
  net.SetSerializationRate(kStartSerializationRate);
  khoangCachTeleport = 1.0f;
  rt::GameObject& self = gameObject();
  // Until the first block arrives, the copy is held at its own start pose.
  realPos = isLocalPosition ? self.localPosition() : self.position();
  realRot = self.rotation();
  if (isSynceScale) realScale = self.localScale();
  if (net.offlineMode() || !net.inRoom()) SetEnabled(false);
}

void NetworkSmoothing::FixedUpdate() {
  rt::Network& net = engine().network();
  const float step = engine().time().fixedDeltaTime;
  const Rates rates = RatesForStep(step);
  net.SetSendRate(rates.send);
  net.SetSerializationRate(rates.serialization);
  const rt::NetworkView* view = GetComponent<rt::NetworkView>();
  if (view && view->isMine()) return;  // the writer's copy moves by its own physics
  // This device's own press or placement moves the item until the master client's copy of it
  // catches up.
  if (const ObjectOnline* own = GetComponent<ObjectOnline>(); own && own->predicting()) return;
  Smooth(step, net.ping());
}

// Spreads the approach over the measured interval: with 0.06 s and a step of 0.02 s, t is 3, and
// counts of 0, 1 and 2 give about 0.10, 0.14 and 0.29. An interval of 0 gives 1.
float NetworkSmoothing::LerpFactor(float timeLerp2, int32_t& count, float stepLength) {
  float factor = 1.0f;
  if (timeLerp2 != 0.0f) {
    t = timeLerp2 / stepLength;
    z = kFactorDivisor;
    if (t > 0.0f) {
      const float d = t - static_cast<float>(count);
      if (d > 0.0f) {
        factor = (1.0f / d) / z;
        ++count;
      } else {
        // With t at 3 and a count of 3 the divisor would be 0, so the count steps back to 2 and
        // the factor is about 0.29 again.
        --count;
        factor = (1.0f / (t - static_cast<float>(count))) / z;
      }
    }
  }
  // The negation also turns NaN into 1.
  if (!(factor < 1.0f)) factor = 1.0f;
  return factor;
}

void NetworkSmoothing::Smooth(float stepLength, int pingMs) {
  rt::GameObject& self = gameObject();
  // Set at the end of an earlier step, when a new position lay too far from the copy.
  if (isTeleport) {
    if (!isLocalPosition) self.SetPosition(realPos);
    isTeleport = false;
  }

  if (isSyncPosition) {
    speedLerpPosition = LerpFactor(timeLerpPos2, countSyncPosition, stepLength);
    const rt::Vec3 current = isLocalPosition ? self.localPosition() : self.position();
    const rt::Vec3 next = typeSyncPosition == TypeSyncPosition::Lerp
                              ? rt::Lerp(current, realPos, speedLerpPosition)
                              : rt::MoveTowards(current, realPos, speedLerpPosition);
    if (isLocalPosition) self.SetLocalPosition(next);
    else self.SetPosition(next);
  }

  if (isSyncRotation) {
    speedLerpRotation = LerpFactor(timeLerpRot2, countSyncRotation, stepLength);
    const rt::Quat current = self.rotation();
    self.SetRotation(typeSyncRotation == TypeSyncRotation::Lerp ? rt::Nlerp(current, realRot, speedLerpRotation)
                                                                : rt::RotateTowards(current, realRot, speedLerpRotation));
  }

  if (isSynceScale) {
    speedLerpScale = 1.0f;
    const rt::Vec3 s = self.localScale();
    self.SetLocalScale(s + (realScale - s) * speedLerpScale);
  }

  const float pingSeconds = static_cast<float>(pingMs) / 1000.0f;
  if (isSyncPosition) {
    const rt::Vec3 d = lastPos - realPos;
    // A change ends the interval: what timeLerpPos gathered becomes timeLerpPos2, capped by the
    // ping. Values that changed 0.1 s apart at a ping of 60 ms count as 0.06 s. If changes arrive
    // in successive steps, timeLerpPos is 0 and the older interval stays in use.
    if (glm::dot(d, d) >= kSamePositionSquared) {
      if (!isLocalPosition && glm::distance(realPos, self.position()) > khoangCachTeleport) isTeleport = true;
      if (timeLerpPos != 0.0f) timeLerpPos2 = timeLerpPos;
      max = pingSeconds;
      if (timeLerpPos2 > max) timeLerpPos2 = max;
      timeLerpPos = 0.0f;
      lastPos = realPos;
    } else {
      timeLerpPos += stepLength;
      countSyncPosition = 0;
    }
  }

  if (isSyncRotation) {
    // Same bookkeeping as for the position, without the teleport.
    if (QuatDot(lastRot, realRot) <= kSameRotationDot) {
      if (timeLerpRot != 0.0f) timeLerpRot2 = timeLerpRot;
      max = pingSeconds;
      if (timeLerpRot2 > max) timeLerpRot2 = max;
      timeLerpRot = 0.0f;
      lastRot = realRot;
    } else {
      timeLerpRot += stepLength;
      countSyncRotation = 0;
    }
  }
}

void NetworkSmoothing::OnSerializeView(rt::Stream& stream, const rt::StreamInfo& /*info*/) {
  const Role role = RoleOf(*this, stream);
  if (role == Role::None) return;
  rt::GameObject& self = gameObject();
  if (role == Role::Write) {
    if (isSyncPosition) stream.SendNext(isLocalPosition ? self.localPosition() : self.position());
    if (isSyncRotation) stream.SendNext(self.rotation());
    if (isSynceScale) stream.SendNext(self.localScale());
    return;
  }
  // Reading only stores; a short or damaged block leaves the last values in place.
  if (isSyncPosition) {
    const rt::Vec3 p = stream.ReceiveVec3();
    if (!stream.ok()) return;
    realPos = p;
    countSyncPosition = 0;
  }
  if (isSyncRotation) {
    const rt::Quat q = stream.ReceiveQuat();
    if (!stream.ok()) return;
    // A quaternion of almost zero length describes no orientation, so the last one is kept.
    if (QuatDot(q, q) > 1e-12f) {
      realRot = q;
      if (role == Role::ReadRoomObject) countSyncRotation = 0;
    }
  }
  if (isSynceScale) {
    const rt::Vec3 s = stream.ReceiveVec3();
    if (stream.ok()) realScale = s;
  }
}

}  // namespace quorbit
