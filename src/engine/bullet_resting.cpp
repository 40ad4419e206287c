#include "engine/bullet_resting.h"

#include <algorithm>
#include <utility>

#include "engine/bullet_physics.h"

namespace rt {

namespace {

// A body comes to rest once it has moved slower than this for kRestSeconds while standing on
// the stage or on resting bodies: far stricter than a body sleeping on its own (1 m/s, 1.2 rad/s
// for 0.3 s), so an item stops where it lay still, not in the middle of a slow slide (the other
// device's copy, which follows the streamed motion, then comes to rest in the same place).
constexpr float kRestSpeed = 0.15f;  // m/s
constexpr float kRestSpin = 0.5f;    // rad/s
constexpr float kRestSeconds = 0.3f;
// A body that stays this close to where it was (and turned no further) for kRestSeconds counts
// as still too, whatever its speed: one wedged among resting bodies jitters in place, and by
// its speed alone would never come to rest (nor would its island ever sleep).
constexpr btScalar kRestDrift = 0.02f;  // m
constexpr btScalar kRestTurn = 0.1f;    // rad
// A moving body that runs into a resting one faster than this wakes it: an item landing on the
// heap knocks what it lands on. Slower than that it meets it as it would meet a sleeping heap
// (no faster than what counts as still); a body pressed onto one at rest closes in far slower.
constexpr btScalar kHitSpeed = 1.0f;  // m/s, along the contact normal
// Contact points closer than this count as touching.
constexpr btScalar kTouchDistance = 0.01f;
// A contact whose normal (toward the body) points up more steeply than this stands the body on
// the other one: about 70 degrees or less from straight up. A body rests only on resting bodies
// and the stage; when a body wakes, whatever stands on it wakes too, so nothing rests in the air.
constexpr btScalar kStandsOnY = 0.35f;

BodyRec* RecOf(const btCollisionObject* o) { return o ? static_cast<BodyRec*>(o->getUserPointer()) : nullptr; }

bool Moving(const BodyRec& r) { return r.dynamic && !r.rest.resting; }

// The contact normal pointing toward body 0 (side 0) or body 1 (side 1).
btVector3 NormalToward(const btManifoldPoint& p, int side) {
  return side == 0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
}

}  // namespace

void RestingWorld::calculateSimulationIslands() {
  if (onContactsFound) onContactsFound();
  btDiscreteDynamicsWorld::calculateSimulationIslands();
}

void RestingBodies::Wake(BodyRec& r) {
  if (!r.rest.resting) return;
  RestState& s = r.rest;
  s.resting = false;
  s.stillSeconds = 0.0f;
  s.steadySeconds = 0.0f;
  r.body->setMassProps(s.mass, s.inertia);
  r.body->updateInertiaTensor();
  r.body->activate(true);
  r.wasAwake = true;
  if (!s.wokeThisStep) {
    s.wokeThisStep = true;
    woken_.push_back(&r);
  }
}

void RestingBodies::Forget(BodyRec& r) { r.rest = RestState{}; }

void RestingBodies::Drop(BodyRec& r) {
  std::erase(woken_, &r);
  r.rest.wokeThisStep = false;
}

void RestingBodies::WakeNeighbours(const BodyRec& r) {
  if (!r.inWorld) return;
  const btCollisionObject* me = r.body.get();
  for (int i = 0, n = dispatcher_.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const btCollisionObject* other = m->getBody0() == me   ? m->getBody1()
                                     : m->getBody1() == me ? m->getBody0()
                                                           : nullptr;
    BodyRec* o = RecOf(other);
    if (!o || !o->dynamic) continue;
    Wake(*o);
    o->body->activate(true);  // a sleeping neighbour too: Bullet wakes no one when a body goes
    o->wasAwake = true;
  }
}

void RestingBodies::BeforeSolve() {
  for (int i = 0, n = dispatcher_.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    BodyRec* r0 = RecOf(m->getBody0());
    BodyRec* r1 = RecOf(m->getBody1());
    if (!r0 || !r1 || r0->rest.resting == r1->rest.resting) continue;
    const int movingSide = r0->rest.resting ? 1 : 0;
    BodyRec& moving = movingSide == 0 ? *r0 : *r1;
    BodyRec& still = movingSide == 0 ? *r1 : *r0;
    if (!Moving(moving) || !moving.body->isActive()) continue;
    const btRigidBody& b = *moving.body;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > kTouchDistance) continue;
      const btVector3& at = movingSide == 0 ? p.getPositionWorldOnA() : p.getPositionWorldOnB();
      const btVector3 v = b.getLinearVelocity() + b.getAngularVelocity().cross(at - b.getCenterOfMassPosition());
      if (-v.dot(NormalToward(p, movingSide)) > kHitSpeed) {
        Wake(still);
        break;
      }
    }
  }
  WakeWhatTheWokenHoldUp();
}

void RestingBodies::WakeWhatTheWokenHoldUp() {
  if (woken_.empty()) return;
  // Every (holder, held) pair where the held body rests and stands on the holder; a woken holder
  // wakes what it holds, and so on up the heap.
  std::vector<std::pair<BodyRec*, BodyRec*>> holds;
  for (int i = 0, n = dispatcher_.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    BodyRec* r[2] = {RecOf(m->getBody0()), RecOf(m->getBody1())};
    if (!r[0] || !r[1]) continue;
    for (int side = 0; side < 2; ++side) {
      BodyRec* held = r[side];
      BodyRec* holder = r[1 - side];
      if (!held->rest.resting || !holder->dynamic) continue;
      for (int k = 0; k < m->getNumContacts(); ++k)
        if (NormalToward(m->getContactPoint(k), side).y() > kStandsOnY) {
          holds.emplace_back(holder, held);
          break;
        }
    }
  }
  std::sort(holds.begin(), holds.end());
  for (size_t next = 0; next < woken_.size(); ++next) {
    BodyRec* holder = woken_[next];
    auto it = std::lower_bound(holds.begin(), holds.end(), std::pair<BodyRec*, BodyRec*>(holder, nullptr));
    for (; it != holds.end() && it->first == holder; ++it) Wake(*it->second);  // appends to woken_
  }
  for (BodyRec* r : woken_) r->rest.wokeThisStep = false;
  woken_.clear();
}

void RestingBodies::AfterStep(const std::vector<BodyRec*>& awake, float dt) {
  candidates_.clear();
  for (BodyRec* r : awake) {
    RestState& s = r->rest;
    const btRigidBody& b = *r->body;
    const bool still = b.getLinearVelocity().length2() < kRestSpeed * kRestSpeed &&
                       b.getAngularVelocity().length2() < kRestSpin * kRestSpin;
    s.stillSeconds = still ? s.stillSeconds + dt : 0.0f;
    const btTransform& t = b.getWorldTransform();
    if ((t.getOrigin() - s.anchor).length2() < kRestDrift * kRestDrift &&
        t.getRotation().angleShortestPath(s.anchorTurn) < kRestTurn) {
      s.steadySeconds += dt;
    } else {
      s.anchor = t.getOrigin();
      s.anchorTurn = t.getRotation();
      s.steadySeconds = 0.0f;
    }
    // Bodies the game holds up itself (no gravity) or that only sense (triggers) never rest.
    if (std::max(s.stillSeconds, s.steadySeconds) < kRestSeconds || !r->rb || !r->rb->useGravity() ||
        !b.hasContactResponse())
      continue;
    s.candidate = true;
    s.supported = false;
    s.onMoving = false;
    candidates_.push_back(r);
  }
  if (candidates_.empty()) return;
  for (int i = 0, n = dispatcher_.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    BodyRec* r[2] = {RecOf(m->getBody0()), RecOf(m->getBody1())};
    if (!r[0] || !r[1] || !(r[0]->rest.candidate || r[1]->rest.candidate)) continue;
    for (int side = 0; side < 2; ++side) {
      RestState& s = r[side]->rest;
      const BodyRec& other = *r[1 - side];
      if (!s.candidate || !other.body->hasContactResponse()) continue;
      for (int k = 0; k < m->getNumContacts(); ++k) {
        const btManifoldPoint& p = m->getContactPoint(k);
        if (p.getDistance() > kTouchDistance || NormalToward(p, side).y() <= kStandsOnY) continue;
        s.supported = true;
        if (Moving(other)) s.onMoving = true;
      }
    }
  }
  for (BodyRec* r : candidates_) {
    RestState& s = r->rest;
    s.candidate = false;
    if (!s.supported || s.onMoving) continue;
    btRigidBody& b = *r->body;
    s.mass = b.getMass();
    s.inertia = b.getLocalInertia();
    s.resting = true;
    s.stillSeconds = 0.0f;
    s.steadySeconds = 0.0f;
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.setMassProps(0.0f, btVector3(0, 0, 0));  // Bullet now treats it as part of the stage
    b.updateInertiaTensor();
    b.forceActivationState(ISLAND_SLEEPING);
  }
}

}  // namespace rt
