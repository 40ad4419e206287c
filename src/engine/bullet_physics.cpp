#include "engine/bullet_physics.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_impl.h"
#include "engine/services.h"

namespace rt {

namespace {

btVector3 Bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
btQuaternion Bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// A ray of "unlimited" length: far beyond any scene.
constexpr float kRayLength = 100000.0f;
constexpr float kNearRayLength = 500.0f;
constexpr float kMinScale = 1e-4f;
constexpr float kFriction = 0.6f;

// When a heap falls asleep. A heap in contact is one island that sleeps only once every body in
// it has stayed under these speeds for a while; one body rocking keeps hundreds awake at several
// milliseconds a step. Fast enough to catch a heap's last slow shuffling, slow enough that
// nothing in flight or sliding down a slope counts as still.
constexpr float kLinearSleepSpeed = 1.0f;   // m/s (Bullet: 0.8)
constexpr float kAngularSleepSpeed = 1.2f;  // rad/s (Bullet: 1.0)
constexpr float kStillSecondsToSleep = 0.5f;
constexpr float kBulletStillSeconds = 2.0f;  // Bullet's own limit, gDeactivationTime
constexpr float kStillTimeBoost = kBulletStillSeconds / kStillSecondsToSleep - 1.0f;
// Contact solver passes per step (Bullet: 10); the heap's cost is mostly in finding contacts.
constexpr int kSolverIterations = 8;

// Smallest component (btVector3::minAxis gives the index, not the value).
btScalar MinComponent(const btVector3& v) { return std::min({v.x(), v.y(), v.z()}); }

Vec3 SafeScale(const Vec3& s) {
  return Vec3(std::max(std::abs(s.x), kMinScale), std::max(std::abs(s.y), kMinScale), std::max(std::abs(s.z), kMinScale));
}

// Moving bodies form a group of their own whose mask leaves that group out. Bullet's swept
// (continuous) test follows group and mask, so it stops a fast body only at what stands still,
// the walls; pairs of moving bodies still meet through the pair filter. (A sweep against another
// moving body can start inside its own sweep sphere while the two shapes do not touch: then
// nothing ever pushes them apart and neither moves again, frozen in mid-air.)
constexpr int kMovingGroup = 1 << 6;

struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if ((a->m_collisionFilterGroup & kMovingGroup) && (b->m_collisionFilterGroup & kMovingGroup)) return true;
    return (a->m_collisionFilterGroup & b->m_collisionFilterMask) && (b->m_collisionFilterGroup & a->m_collisionFilterMask);
  }
};

// Closest hit, optionally skipping trigger volumes, remembering which compound child was hit.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, bool triggers)
      : ClosestRayResultCallback(from, to), includeTriggers(triggers) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return includeTriggers || !(obj->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction <= m_closestHitFraction) childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
  bool includeTriggers;
  int childIndex = 0;
};

}  // namespace

float BulletDamping(float drag, float dt) {
  if (!(drag > 0.0f) || !(dt > 0.0f)) return 0.0f;
  // Bullet applies v *= (1 - d)^dt each step; solve for v *= 1 / (1 + drag * dt).
  const double keep = 1.0 / (1.0 + static_cast<double>(drag) * dt);
  const double d = 1.0 - std::pow(keep, 1.0 / dt);
  return static_cast<float>(std::clamp(d, 0.0, 1.0));
}

ColliderParams ParamsOf(const Collider& c) {
  ColliderParams p{};
  p[0] = c.isTrigger ? 1.0f : 0.0f;
  p[1] = c.center.x;
  p[2] = c.center.y;
  p[3] = c.center.z;
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
    p[4] = 1.0f;
    p[5] = b->size.x;
    p[6] = b->size.y;
    p[7] = b->size.z;
  } else if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
    p[4] = 2.0f;
    p[5] = s->radius;
  } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    p[4] = 3.0f;
    p[5] = cap->radius;
    p[6] = cap->height;
  } else if (auto* cyl = dynamic_cast<const CylinderCollider*>(&c)) {
    p[4] = 4.0f;
    p[5] = cyl->radius;
    p[6] = cyl->height;
  } else if (auto* hull = dynamic_cast<const ConvexCollider*>(&c)) {
    p[4] = 5.0f;
    p[5] = static_cast<float>(hull->points.size());
  }
  return p;
}

namespace {
// Cheap per-step check (no casts beyond the kind recorded at build time).
bool ParamsChanged(const Collider& c, const ColliderParams& p) {
  if ((c.isTrigger ? 1.0f : 0.0f) != p[0] || c.center.x != p[1] || c.center.y != p[2] || c.center.z != p[3]) return true;
  switch (static_cast<int>(p[4])) {
    case 1: {
      const auto& b = static_cast<const BoxCollider&>(c);
      return b.size.x != p[5] || b.size.y != p[6] || b.size.z != p[7];
    }
    case 2: return static_cast<const SphereCollider&>(c).radius != p[5];
    case 3: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return cap.radius != p[5] || cap.height != p[6];
    }
    case 4: {
      const auto& cyl = static_cast<const CylinderCollider&>(c);
      return cyl.radius != p[5] || cyl.height != p[6];
    }
    case 5: return static_cast<float>(static_cast<const ConvexCollider&>(c).points.size()) != p[5];
    default: return false;
  }
}
}  // namespace

std::unique_ptr<btCollisionShape> MakeBulletShape(const Collider& c) {
  if (auto* b = dynamic_cast<const BoxCollider*>(&c))
    return std::make_unique<btBoxShape>(Bt(glm::abs(b->size) * 0.5f));
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return std::make_unique<btSphereShape>(std::abs(s->radius));
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    const float r = std::abs(cap->radius);
    return std::make_unique<btCapsuleShape>(r, std::max(0.0f, std::abs(cap->height) - 2.0f * r));
  }
  if (auto* cyl = dynamic_cast<const CylinderCollider*>(&c)) {
    const float r = std::abs(cyl->radius);
    return std::make_unique<btCylinderShape>(btVector3(r, std::abs(cyl->height) * 0.5f, r));
  }
  if (auto* hull = dynamic_cast<const ConvexCollider*>(&c)) {
    if (hull->points.empty()) return nullptr;
    auto shape = std::make_unique<btConvexHullShape>();
    for (const Vec3& p : hull->points) shape->addPoint(Bt(p), false);
    shape->recalcLocalAabb();
    return shape;
  }
  return nullptr;
}

void ScaleBulletShape(const Collider& c, btCollisionShape& shape, const Vec3& scale) {
  const Vec3 s = SafeScale(scale);
  btVector3 scaling = Bt(s);
  if (dynamic_cast<const SphereCollider*>(&c)) {
    const float m = std::max({s.x, s.y, s.z});
    scaling = btVector3(m, m, m);
  } else if (dynamic_cast<const CapsuleCollider*>(&c)) {
    const float m = std::max(s.x, s.z);
    scaling = btVector3(m, s.y, m);
  }
  shape.setLocalScaling(scaling);
  // Keep the collision margin well inside small shapes (a box's margin is taken from inside).
  if (auto* box = dynamic_cast<btBoxShape*>(&shape)) {
    const btVector3 he = box->getHalfExtentsWithMargin();
    box->setMargin(std::min<btScalar>(0.04f, 0.2f * MinComponent(he)));
  } else if (auto* cyl = dynamic_cast<btCylinderShape*>(&shape)) {
    const btVector3 he = cyl->getHalfExtentsWithMargin();
    cyl->setMargin(std::min<btScalar>(0.04f, 0.2f * MinComponent(he)));
  } else if (auto* hull = dynamic_cast<btConvexHullShape*>(&shape)) {
    btVector3 mn, mx;
    hull->getAabb(btTransform::getIdentity(), mn, mx);
    const btScalar ext = MinComponent(mx - mn);
    hull->setMargin(std::clamp<btScalar>(0.05f * ext, 0.001f, 0.02f));
  }
}

// --- world -----------------------------------------------------------------------------------

std::unique_ptr<Physics> MakeBulletPhysics(Engine& engine) { return std::make_unique<BulletPhysics>(engine); }

BulletPhysics::BulletPhysics(Engine& engine)
    : engine_(engine),
      config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      pairFilter_(std::make_unique<PairFilter>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get())) {
  world_->getPairCache()->setOverlapFilterCallback(pairFilter_.get());
  world_->setGravity(Bt(gravity_));
  // Static bodies only move when their object is moved, and then we refresh them ourselves.
  world_->setForceUpdateAllAabbs(false);
  world_->getSolverInfo().m_numIterations = kSolverIterations;
}

BulletPhysics::~BulletPhysics() {
  // Components still registered here may be gone already: only Bullet's side is freed.
  shuttingDown_ = true;
  while (!recs_.empty()) DestroyRec(*recs_.back());
}

void BulletPhysics::SetGravity(const Vec3& g) {
  gravity_ = g;
  world_->setGravity(Bt(g));
  for (auto& r : recs_)
    if (r->dynamic && r->rb) ApplyGravity(*r, r->rb->useGravity());
}

void BulletPhysics::ApplyGravity(BodyRec& r, bool on) {
  if (!r.body || !r.dynamic) return;
  r.body->setGravity(on ? Bt(gravity_) : btVector3(0, 0, 0));
  r.body->activate(true);
}

int BulletPhysics::bodyCount() const {
  const_cast<BulletPhysics*>(this)->Sync(false, 0.0f);  // bodies made this frame count
  return world_->getNumCollisionObjects();
}

BodyRec& BulletPhysics::RecFor(GameObject& o) {
  auto it = byObject_.find(&o);
  if (it != byObject_.end()) return *it->second;
  auto rec = std::make_unique<BodyRec>();
  BodyRec& r = *rec;
  r.object = &o;
  r.physics = this;
  r.index = recs_.size();
  r.emptyShape = std::make_unique<btCompoundShape>(false, 0);
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, r.emptyShape.get());
  info.m_friction = kFriction;
  info.m_linearSleepingThreshold = kLinearSleepSpeed;
  info.m_angularSleepingThreshold = kAngularSleepSpeed;
  r.body = std::make_unique<btRigidBody>(info);
  r.body->setUserPointer(&r);
  r.body->setFlags(r.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  recs_.push_back(std::move(rec));
  byObject_[&o] = &r;
  return r;
}

void BulletPhysics::DestroyRec(BodyRec& r) {
  RemoveFromWorld(r);
  for (BodyRec* peer : r.ignored) {
    peer->body->setIgnoreCollisionCheck(r.body.get(), false);
    std::erase(peer->ignored, &r);
  }
  if (!shuttingDown_) {
    if (r.rb) {
      delete r.rb->state;
      r.rb->state = nullptr;
    }
    for (Collider* c : r.colliders) {
      delete c->state;
      c->state = nullptr;
    }
  }
  std::erase(forced_, &r);
  byObject_.erase(r.object);
  const size_t i = r.index;
  // Swap-remove; the moved rec learns its new index.
  if (i + 1 != recs_.size()) {
    std::swap(recs_[i], recs_.back());
    recs_[i]->index = i;
  }
  recs_.pop_back();  // frees r: body first, then its shapes (member order)
}

void BulletPhysics::AddToWorld(BodyRec& r) {
  if (r.inWorld) return;
  if (r.dynamic) world_->addRigidBody(r.body.get(), kMovingGroup, btBroadphaseProxy::AllFilter & ~kMovingGroup);
  else world_->addRigidBody(r.body.get());
  r.inWorld = true;
  if (r.dynamic) {
    ApplyGravity(r, !r.rb || r.rb->useGravity());
    r.body->activate(true);
    r.wasAwake = true;
  }
}

void BulletPhysics::RemoveFromWorld(BodyRec& r) {
  if (!r.inWorld) return;
  world_->removeRigidBody(r.body.get());  // also drops its broadphase pairs and manifolds
  r.inWorld = false;
}

void BulletPhysics::Rebuild(BodyRec& r) {
  r.dirty = false;
  RemoveFromWorld(r);
  btRigidBody& body = *r.body;
  body.setCollisionShape(r.emptyShape.get());
  r.compound.reset();
  r.shapes.clear();
  r.shapeColliders.clear();
  r.params.clear();
  r.enabledMask = 0;
  for (size_t i = 0; i < r.colliders.size(); ++i) {
    Collider* c = r.colliders[i];
    if (!c->enabled()) continue;
    if (i < 64) r.enabledMask |= uint64_t{1} << i;
    auto shape = MakeBulletShape(*c);
    if (!shape) continue;
    r.shapeColliders.push_back(c);
    r.params.push_back(ParamsOf(*c));
    r.shapes.push_back(std::move(shape));
  }
  const bool needCompound = r.shapes.size() > 1 || (r.shapes.size() == 1 && r.shapeColliders[0]->center != Vec3(0.0f));
  if (needCompound) {
    r.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(r.shapes.size()));
    for (size_t i = 0; i < r.shapes.size(); ++i) {
      btTransform t = btTransform::getIdentity();
      t.setOrigin(Bt(r.shapeColliders[i]->center));
      r.compound->addChildShape(t, r.shapes[i].get());
    }
    body.setCollisionShape(r.compound.get());
  } else if (r.shapes.size() == 1) {
    body.setCollisionShape(r.shapes[0].get());
  }
  r.dynamic = r.rb != nullptr;
  bool allTriggers = !r.shapeColliders.empty();
  for (Collider* c : r.shapeColliders) allTriggers = allTriggers && c->isTrigger;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (!r.dynamic) flags |= btCollisionObject::CF_STATIC_OBJECT;
  if (allTriggers) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  r.appliedScale = Vec3(-1.0f);  // forces the shape scaling below
  r.appliedMass = -1.0f;
  PushTransform(r);
  UpdateMassAndCcd(r);
  UpdateActivity(r);
}

void BulletPhysics::ApplyScale(BodyRec& r, const Vec3& scale) {
  r.appliedScale = scale;
  for (size_t i = 0; i < r.shapes.size(); ++i) ScaleBulletShape(*r.shapeColliders[i], *r.shapes[i], scale);
  if (r.compound) {
    for (size_t i = 0; i < r.shapes.size(); ++i) {
      btTransform t = btTransform::getIdentity();
      t.setOrigin(Bt(r.shapeColliders[i]->center * scale));
      r.compound->updateChildTransform(static_cast<int>(i), t, false);
    }
    r.compound->recalculateLocalAabb();
  }
  r.appliedMass = -1.0f;  // inertia depends on the shape's size
}

void BulletPhysics::UpdateMassAndCcd(BodyRec& r) {
  btRigidBody& body = *r.body;
  if (!r.dynamic) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.updateInertiaTensor();
    r.appliedMass = 0.0f;
    return;
  }
  const float mass = std::max(r.rb->mass, 1e-4f);
  btVector3 inertia(0, 0, 0);
  btCollisionShape* shape = body.getCollisionShape();
  if (!r.shapes.empty()) shape->calculateLocalInertia(mass, inertia);
  body.setMassProps(mass, inertia);
  body.updateInertiaTensor();
  ApplyGravity(r, r.rb->useGravity());
  r.appliedMass = r.rb->mass;
  if (r.rb->continuousCollision && !r.shapes.empty()) {
    btVector3 mn, mx;
    shape->getAabb(btTransform::getIdentity(), mn, mx);
    const btScalar half = 0.5f * MinComponent(mx - mn);
    // Sweep when a step moves the body more than a fraction of its smallest size.
    body.setCcdMotionThreshold(std::max<btScalar>(half * 0.5f, 1e-3f));
    body.setCcdSweptSphereRadius(std::max<btScalar>(half * 0.9f, 1e-3f));
  } else {
    body.setCcdMotionThreshold(0.0f);
    body.setCcdSweptSphereRadius(0.0f);
  }
}

void BulletPhysics::PushTransform(BodyRec& r) {
  GameObject& o = *r.object;
  const Vec3 scale = o.lossyScale();
  if (scale != r.appliedScale) ApplyScale(r, scale);
  const btTransform t(Bt(o.rotation()), Bt(o.position()));
  r.body->setWorldTransform(t);
  r.body->setInterpolationWorldTransform(t);
  r.syncedTransformVersion = o.transformVersion();
  if (r.inWorld) {
    world_->updateSingleAabb(r.body.get());
    if (r.dynamic) {
      r.body->activate(true);
      r.wasAwake = true;
    }
  }
}

void BulletPhysics::UpdateActivity(BodyRec& r) {
  GameObject& o = *r.object;
  uint64_t mask = 0;
  for (size_t i = 0; i < r.colliders.size() && i < 64; ++i)
    if (r.colliders[i]->enabled()) mask |= uint64_t{1} << i;
  if (mask != r.enabledMask) {
    Rebuild(r);  // calls back here with the new mask
    return;
  }
  const bool want = !EngineInternals::Dead(o) && o.activeInHierarchy() && (r.dynamic || !r.shapes.empty());
  if (want && !r.inWorld) AddToWorld(r);
  else if (!want && r.inWorld) RemoveFromWorld(r);
}

// --- components ------------------------------------------------------------------------------

void BulletPhysics::AddRigidbody(Rigidbody& rb) {
  if (rb.state) return;
  BodyRec& r = RecFor(rb.gameObject());
  if (r.rb && r.rb != &rb) return;  // one rigid body per object
  r.rb = &rb;
  rb.state = new Rigidbody::State{&r};
  MarkDirty(r);  // built at the next sync, after the caller has set the fields
}

void BulletPhysics::RemoveRigidbody(Rigidbody& rb) {
  if (!rb.state) return;
  BodyRec& r = *rb.state->rec;
  delete rb.state;
  rb.state = nullptr;
  r.rb = nullptr;
  if (r.colliders.empty() || EngineInternals::Dead(*r.object)) DestroyRec(r);
  else Rebuild(r);
}

void BulletPhysics::AddCollider(Collider& c) {
  if (c.state) return;
  BodyRec& r = RecFor(c.gameObject());
  r.colliders.push_back(&c);
  c.state = new Collider::State{&r};
  MarkDirty(r);  // built at the next sync, after the caller has set the fields
}

void BulletPhysics::RemoveCollider(Collider& c) {
  if (!c.state) return;
  BodyRec& r = *c.state->rec;
  delete c.state;
  c.state = nullptr;
  std::erase(r.colliders, &c);
  if ((r.colliders.empty() && !r.rb) || EngineInternals::Dead(*r.object)) {
    DestroyRec(r);
  } else {
    Rebuild(r);
  }
}

BodyRec* BulletPhysics::Ensure(Collider& c) {
  if (c.state) return c.state->rec;
  GameObject& o = c.gameObject();
  if (!EngineInternals::Live(o) || EngineInternals::Dead(o) || EngineInternals::Dead(c)) return nullptr;
  AddCollider(c);
  return c.state ? c.state->rec : nullptr;
}

void BulletPhysics::MarkDirty(BodyRec& r) {
  r.dirty = true;
  anyDirty_ = true;
}

void BulletPhysics::QueueForce(BodyRec& r) {
  if (r.forcePending) return;
  r.forcePending = true;
  forced_.push_back(&r);
}

// --- queries and stepping --------------------------------------------------------------------

void BulletPhysics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
  BodyRec* ra = Ensure(a);
  BodyRec* rb = Ensure(b);
  if (!ra || !rb || ra == rb) return;
  if (ra->dirty) Rebuild(*ra);
  if (rb->dirty) Rebuild(*rb);
  // The switch is a set per pair: Bullet keeps one entry per call, so it is told only when the
  // state changes (asking twice and stopping once would otherwise leave the pair ignored).
  const bool wasIgnored = std::find(ra->ignored.begin(), ra->ignored.end(), rb) != ra->ignored.end();
  if (wasIgnored != ignore) {
    ra->body->setIgnoreCollisionCheck(rb->body.get(), ignore);
    rb->body->setIgnoreCollisionCheck(ra->body.get(), ignore);
    if (ignore) {
      ra->ignored.push_back(rb);
      rb->ignored.push_back(ra);
    } else {
      std::erase(ra->ignored, rb);
      std::erase(rb->ignored, ra);
    }
  }
  // A pair already touching keeps its cached contact (and keeps pushing) unless that pair's
  // contact cache is dropped; only this pair is cleaned, so a wall's other contacts stay.
  btBroadphaseProxy* pa = ra->inWorld ? ra->body->getBroadphaseHandle() : nullptr;
  btBroadphaseProxy* pb = rb->inWorld ? rb->body->getBroadphaseHandle() : nullptr;
  if (pa && pb) {
    btOverlappingPairCache* pairs = world_->getPairCache();
    if (btBroadphasePair* pair = pairs->findPair(pa, pb)) pairs->cleanOverlappingPair(*pair, dispatcher_.get());
  }
  for (BodyRec* r : {ra, rb})
    if (r->dynamic) {
      r->body->activate(true);
      r->wasAwake = true;
    }
}

void BulletPhysics::Sync(bool beforeStep, float dt) {
  const uint64_t activation = engine_.impl().activationVersion;
  const bool activityChanged = activation != syncedActivation_;
  syncedActivation_ = activation;
  const bool anyDirty = anyDirty_;
  anyDirty_ = false;
  // Rebuilds never add or remove recs, so indexing stays valid.
  for (size_t i = 0; i < recs_.size(); ++i) {
    BodyRec& r = *recs_[i];
    // A resting body's fields are looked at again once it wakes (keeps resting heaps cheap).
    const bool resting = r.dynamic && r.inWorld && !r.body->isActive();
    if (anyDirty && r.dirty) {
      Rebuild(r);
    } else if (!resting) {
      for (size_t k = 0; k < r.shapeColliders.size(); ++k)
        if (ParamsChanged(*r.shapeColliders[k], r.params[k])) {
          Rebuild(r);
          break;
        }
    }
    if (activityChanged) UpdateActivity(r);
    if (r.object->transformVersion() != r.syncedTransformVersion) PushTransform(r);
    if (beforeStep && r.dynamic && !resting) {
      const Rigidbody& rb = *r.rb;
      if (rb.mass != r.appliedMass) UpdateMassAndCcd(r);
      if (rb.drag != r.appliedDrag || rb.angularDrag != r.appliedAngularDrag || dt != r.appliedStep) {
        r.body->setDamping(BulletDamping(rb.drag, dt), BulletDamping(rb.angularDrag, dt));
        r.appliedDrag = rb.drag;
        r.appliedAngularDrag = rb.angularDrag;
        r.appliedStep = dt;
      }
    }
  }
  if (beforeStep) {
    for (BodyRec* r : forced_) {
      r->forcePending = false;
      if (r->inWorld && r->dynamic) {
        if (r->force != Vec3(0.0f)) r->body->applyCentralForce(Bt(r->force));
        if (r->torque != Vec3(0.0f)) r->body->applyTorque(Bt(r->torque));
        r->body->activate(true);
        r->wasAwake = true;
      }
      r->force = Vec3(0.0f);
      r->torque = Vec3(0.0f);
    }
    forced_.clear();
  }
}

void BulletPhysics::SyncTransforms() { Sync(false, 0.0f); }

void BulletPhysics::Step(float dt) {
  if (!(dt > 0.0f)) return;
  Sync(true, dt);
  world_->stepSimulation(dt, 0, dt);
  aabbsStale_ = true;
  WriteBack(dt);
}

void BulletPhysics::WriteBack(float dt) {
  for (auto& rp : recs_) {
    BodyRec& r = *rp;
    if (!r.dynamic || !r.inWorld) continue;
    const bool awake = r.body->isActive();
    if (!awake && !r.wasAwake) continue;
    // Bullet counts a body's still time and lets its island sleep after 2 s of it; ours sleeps
    // after kStillSecondsToSleep (Bullet's limit is one global for the whole process).
    if (awake && r.body->getDeactivationTime() > 0.0f)
      r.body->setDeactivationTime(r.body->getDeactivationTime() + kStillTimeBoost * dt);
    r.wasAwake = awake;
    const btTransform& t = r.body->getWorldTransform();
    GameObject& o = *r.object;
    o.SetPosition(FromBt(t.getOrigin()));
    o.SetRotation(FromBt(t.getRotation()));
    r.syncedTransformVersion = o.transformVersion();
  }
}

std::optional<RaycastHit> BulletPhysics::Raycast(const Ray& ray, bool includeTriggers) {
  const Vec3 dir = NormalizedOrZero(ray.direction);
  if (dir == Vec3(0.0f)) return std::nullopt;
  Sync(false, 0.0f);
  if (aabbsStale_) {
    world_->updateAabbs();
    aabbsStale_ = false;
  }
  // A short segment first keeps the hit fraction precise; the long one covers the rest.
  const btVector3 from = Bt(ray.origin);
  RayCallback nearTest(from, Bt(ray.origin + dir * kNearRayLength), includeTriggers);
  world_->rayTest(from, nearTest.m_rayToWorld, nearTest);
  RayCallback farTest(from, Bt(ray.origin + dir * kRayLength), includeTriggers);
  if (!nearTest.hasHit()) world_->rayTest(from, farTest.m_rayToWorld, farTest);
  const RayCallback& cb = nearTest.hasHit() ? nearTest : farTest;
  const float length = nearTest.hasHit() ? kNearRayLength : kRayLength;
  if (!cb.hasHit() || !cb.m_collisionObject) return std::nullopt;
  auto* rec = static_cast<BodyRec*>(cb.m_collisionObject->getUserPointer());
  if (!rec || rec->shapeColliders.empty()) return std::nullopt;
  const size_t child = static_cast<size_t>(std::max(0, cb.childIndex));
  RaycastHit hit;
  hit.collider = rec->shapeColliders[rec->compound && child < rec->shapeColliders.size() ? child : 0];
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.distance = cb.m_closestHitFraction * length;
  return hit;
}

// --- Rigidbody and Collider ------------------------------------------------------------------

namespace {
BulletPhysics* PhysicsOf(Component& c) { return dynamic_cast<BulletPhysics*>(&c.engine().physics()); }
btRigidBody* BodyOf(const Rigidbody& rb) { return rb.state ? rb.state->rec->body.get() : nullptr; }
void Wake(const Rigidbody& rb) {
  if (!rb.state) return;
  rb.state->rec->body->activate(true);
  rb.state->rec->wasAwake = true;
}
}  // namespace

void Rigidbody::Awake() {
  if (BulletPhysics* p = PhysicsOf(*this)) p->AddRigidbody(*this);
}

void Rigidbody::OnDestroy() {
  if (state) state->rec->physics->RemoveRigidbody(*this);
}

Vec3 Rigidbody::velocity() const {
  const btRigidBody* b = BodyOf(*this);
  return b ? FromBt(b->getLinearVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (btRigidBody* b = BodyOf(*this)) {
    Wake(*this);
    b->setLinearVelocity(Bt(v));
  }
}

Vec3 Rigidbody::angularVelocity() const {
  const btRigidBody* b = BodyOf(*this);
  return b ? FromBt(b->getAngularVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  if (btRigidBody* b = BodyOf(*this)) {
    Wake(*this);
    b->setAngularVelocity(Bt(w));
  }
}

bool Rigidbody::useGravity() const { return useGravity_; }

void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  if (state) state->rec->physics->ApplyGravity(*state->rec, on);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  btRigidBody* b = BodyOf(*this);
  if (!b) return;
  Wake(*this);
  switch (mode) {
    case ForceMode::Force:
      state->rec->force += force;
      state->rec->physics->QueueForce(*state->rec);
      break;
    case ForceMode::Impulse:
      b->applyCentralImpulse(Bt(force));
      break;
    case ForceMode::VelocityChange:
      b->setLinearVelocity(b->getLinearVelocity() + Bt(force));
      break;
  }
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  btRigidBody* b = BodyOf(*this);
  if (!b) return;
  Wake(*this);
  switch (mode) {
    case ForceMode::Force:
      state->rec->torque += torque;
      state->rec->physics->QueueForce(*state->rec);
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(Bt(torque));
      break;
    case ForceMode::VelocityChange:
      b->setAngularVelocity(b->getAngularVelocity() + Bt(torque));
      break;
  }
}

bool Rigidbody::sleeping() const {
  const btRigidBody* b = BodyOf(*this);
  return b && !b->isActive();
}

void Collider::Awake() {
  if (BulletPhysics* p = PhysicsOf(*this)) p->AddCollider(*this);
}

void Collider::OnDestroy() {
  if (state) state->rec->physics->RemoveCollider(*this);
}

}  // namespace rt
