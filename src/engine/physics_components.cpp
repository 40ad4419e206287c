// Rigidbody and Collider: thin handles on the engine's physics world, which owns the bodies.
#include "platform/physics.h"

namespace rt {

// The world hands back the handle that the calls below pass to name this body, so they depend on
// Awake having run.
void Rigidbody::Awake() { body_ = engine().physics().AddRigidbody(*this); }

void Rigidbody::OnDestroy() {
  engine().physics().RemoveRigidbody(*this);
  // Resets the handle so that it no longer names the removed body.
  body_ = {};
}

Vec3 Rigidbody::velocity() const { return engine().physics().LinearVelocity(body_); }

void Rigidbody::SetVelocity(const Vec3& v) { engine().physics().SetLinearVelocity(body_, v); }

Vec3 Rigidbody::angularVelocity() const { return engine().physics().AngularVelocity(body_); }

void Rigidbody::SetAngularVelocity(const Vec3& w) { engine().physics().SetAngularVelocity(body_, w); }

bool Rigidbody::useGravity() const { return useGravity_; }

void Rigidbody::SetUseGravity(bool on) {
  // Kept here as well, so useGravity() answers without asking the world.
  useGravity_ = on;
  engine().physics().SetGravityEnabled(body_, on);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) { engine().physics().AddForce(body_, force, mode); }

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) { engine().physics().AddTorque(body_, torque, mode); }

void Rigidbody::SetFollower(bool on) {
  // Setting the same value again does not reach the world.
  if (on == follower_) return;
  follower_ = on;
  engine().physics().SetFollower(body_, on);
}

bool Rigidbody::sleeping() const { return engine().physics().Sleeping(body_); }

// Unlike a Rigidbody, a collider stores no handle here: it is added and removed by its own
// identity.
void Collider::Awake() { engine().physics().AddCollider(*this); }

void Collider::OnDestroy() { engine().physics().RemoveCollider(*this); }

}  // namespace rt
