#include "engine/bullet_physics.h"

#include <algorithm>
#include <cmath>

#include "engine/bullet_separation.h"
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
constexpr float kFriction = 0.6f;
constexpr float kMinMass = 1e-4f;  // kg; a zero mass would make a dynamic body static

// When a heap falls asleep. A heap in contact is one island that sleeps only once every body in
// it has stayed under these speeds for a while; one body rocking keeps hundreds awake at several
// milliseconds a step. Fast enough to catch a heap's last slow shuffling, slow enough that
// nothing in flight or sliding down a slope counts as still. Still time: a thrown item is under
// kLinearSleepSpeed for about 0.2 s around the top of its flight, so 0.3 s never stops one in
// the air, while the heap, still for that long, sleeps about 3 s after the last item is poured.
constexpr float kLinearSleepSpeed = 1.0f;   // m/s (Bullet: 0.8)
constexpr float kAngularSleepSpeed = 1.2f;  // rad/s (Bullet: 1.0)
constexpr float kStillSecondsToSleep = 0.3f;
constexpr float kBulletStillSeconds = 2.0f;  // Bullet's own limit, gDeactivationTime
constexpr float kStillTimeBoost = kBulletStillSeconds / kStillSecondsToSleep - 1.0f;
// Contact solver passes per step (Bullet: 10). A 300-item heap needs more than 8 to carry its
// weight down to the floor without its bottom layer sinking in; the heap's cost is mostly in
// finding contacts, not here.
constexpr int kSolverIterations = 12;
// Share of an overlap undone each step (Bullet: 0.2). At 0.2 an item sunk 30 cm into another
// still showed after a second. Overlaps deeper than Bullet's split threshold (4 cm) are undone
// apart from the bodies' velocities, so the faster recovery does not fling anything.
constexpr btScalar kOverlapRecovery = 0.8f;

// Continuous collision: a body is swept when one step moves it more than kCcdMotionShare of its
// smallest half size, with a sphere of kCcdSphereShare of that half size (inside the shape, so
// the sweep never reports a contact the shape itself would not have).
constexpr btScalar kCcdMotionShare = 0.5f;
constexpr btScalar kCcdSphereShare = 0.9f;
constexpr btScalar kMinCcdLength = 1e-3f;

// Smallest component (btVector3::minAxis gives the index, not the value).
btScalar MinComponent(const btVector3& v) { return std::min({v.x(), v.y(), v.z()}); }

// Moving bodies form a group of their own whose mask leaves that group out. Bullet's swept
// (continuous) test follows group and mask, so it stops a fast body only at what stands still,
// the walls; pairs of moving bodies still meet through the pair filter. (A sweep against another
// moving body can start inside its own sweep sphere while the two shapes do not touch: then
// nothing ever pushes them apart and neither moves again, frozen in mid-air.)
constexpr int kMovingGroup = 1 << 6;

struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if ((a->m_collisionFilterGroup & kMovingGroup) && (b->m_collisionFilterGroup & kMovingGroup)) return true;
    return (a->m_collisionFilterGroup & b->m_collisionFilterMask) &&
           (b->m_collisionFilterGroup & a->m_collisionFilterMask);
  }
};

// Closest hit, optionally skipping trigger volumes, remembering which compound child was hit.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, bool triggers)
      : ClosestRayResultCallback(from, to), includeTriggers(triggers) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // A follower has no contact response either, yet it is no trigger.
    const auto* rec = static_cast<const BodyRec*>(obj->getUserPointer());
    if (!includeTriggers && rec && rec->allTriggers) return false;
    // The exact test against a shape is the costly part of a ray; one whose box the ray enters
    // only beyond the nearest hit so far cannot be nearer.
    return EntryFraction(proxy->m_aabbMin, proxy->m_aabbMax) <= m_closestHitFraction;
  }
  // Where along the ray (0 at its start, 1 at its end) it enters the box; above 1 if never.
  btScalar EntryFraction(const btVector3& lo, const btVector3& hi) const {
    const btVector3 d = m_rayToWorld - m_rayFromWorld;
    btScalar enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const btScalar from = m_rayFromWorld[axis];
      if (std::abs(d[axis]) < SIMD_EPSILON) {
        if (from < lo[axis] || from > hi[axis]) return 2.0f;
        continue;
      }
      btScalar t0 = (lo[axis] - from) / d[axis], t1 = (hi[axis] - from) / d[axis];
      if (t0 > t1) std::swap(t0, t1);
      enter = std::max(enter, t0);
      leave = std::min(leave, t1);
    }
    return enter <= leave ? enter : 2.0f;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction <= m_closestHitFraction)
      childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
  bool includeTriggers;
  int childIndex = 0;
};

}  // namespace

// --- world -----------------------------------------------------------------------------------

namespace {
std::unique_ptr<btDefaultCollisionConfiguration> MakeCollisionConfiguration() {
  btDefaultCollisionConstructionInfo info;
  info.m_customCollisionAlgorithmMaxElementSize = SeparatingAxisPairSize();
  return std::make_unique<btDefaultCollisionConfiguration>(info);
}
}  // namespace

std::unique_ptr<Physics> MakeBulletPhysics(Engine& engine) { return std::make_unique<BulletPhysics>(engine); }

BulletPhysics::BulletPhysics(Engine& engine)
    : engine_(engine),
      config_(MakeCollisionConfiguration()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(config_.get())),
      convexPairs_(UseSeparatingAxisPairs(*dispatcher_, *config_)),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      pairFilter_(std::make_unique<PairFilter>()),
      world_(std::make_unique<RestingWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get())),
      resting_(*dispatcher_) {
  world_->onContactsFound = [this] { resting_.BeforeSolve(); };
  world_->getPairCache()->setOverlapFilterCallback(pairFilter_.get());
  world_->setGravity(Bt(gravity_));
  // Static bodies only move when their object is moved, and then we refresh them ourselves.
  world_->setForceUpdateAllAabbs(false);
  world_->getSolverInfo().m_numIterations = kSolverIterations;
  world_->getSolverInfo().m_erp2 = kOverlapRecovery;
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
  resting_.Wake(r);
  r.body->setGravity(on && !r.follower ? Bt(gravity_) : btVector3(0, 0, 0));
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
  r.index = recs_.size();
  if (freeSlots_.empty()) {
    slots_.push_back(Slot{});
    r.id.index = static_cast<uint32_t>(slots_.size() - 1);
  } else {
    r.id.index = freeSlots_.back();
    freeSlots_.pop_back();
  }
  slots_[r.id.index].rec = &r;
  r.id.generation = slots_[r.id.index].generation;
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
  resting_.Drop(r);
  std::erase(awake_, &r);
  for (BodyRec* peer : r.ignored) {
    peer->body->setIgnoreCollisionCheck(r.body.get(), false);
    std::erase(peer->ignored, &r);
  }
  // Ids of this body name nothing from now on, even once the slot is used again.
  Slot& slot = slots_[r.id.index];
  slot.rec = nullptr;
  ++slot.generation;
  freeSlots_.push_back(r.id.index);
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
  if (shuttingDown_) {
    RestingBodies::Forget(r);
  } else {
    // What it touched may have stood on it; it leaves the world as the body it was.
    resting_.WakeNeighbours(r);
    resting_.Wake(r);
  }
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
  r.built.clear();
  r.builtEnabled.assign(r.colliders.size(), 0);
  for (size_t i = 0; i < r.colliders.size(); ++i) {
    Collider* c = r.colliders[i];
    if (!c->enabled()) continue;
    r.builtEnabled[i] = 1;
    auto shape = MakeBulletShape(c->shape());
    if (!shape) continue;
    r.shapeColliders.push_back(c);
    r.built.push_back(BuildKeyOf(*c));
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
  r.allTriggers = !r.shapeColliders.empty();
  for (Collider* c : r.shapeColliders) r.allTriggers = r.allTriggers && c->isTrigger;
  int flags = body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
  if (!r.dynamic) flags |= btCollisionObject::CF_STATIC_OBJECT;
  body.setCollisionFlags(flags);
  ApplyContactFlags(r);
  r.appliedScale = Vec3(-1.0f);  // forces the shape scaling below
  r.appliedMass = -1.0f;
  PushTransform(r);
  UpdateMassAndCcd(r);
  UpdateActivity(r);
}

void BulletPhysics::ApplyScale(BodyRec& r, const Vec3& scale) {
  r.appliedScale = scale;
  for (size_t i = 0; i < r.shapes.size(); ++i) ScaleBulletShape(r.shapeColliders[i]->shapeType(), *r.shapes[i], scale);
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
  const float mass = std::max(r.rb->mass, kMinMass);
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
    body.setCcdMotionThreshold(std::max<btScalar>(half * kCcdMotionShare, kMinCcdLength));
    body.setCcdSweptSphereRadius(std::max<btScalar>(half * kCcdSphereShare, kMinCcdLength));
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
  // A body moved away leaves its contacts behind: what stood on it must wake now, while they
  // still tell. (An awake body's neighbours are awake already, or woken at the next solve.)
  if (r.inWorld && r.dynamic && (r.rest.resting || r.rest.wokeThisStep || !r.body->isActive())) {
    resting_.WakeNeighbours(r);
    resting_.Wake(r);
  }
  r.body->setWorldTransform(t);
  r.body->setInterpolationWorldTransform(t);
  r.syncedTransformVersion = o.transformVersion();
  if (r.inWorld) {
    world_->updateSingleAabb(r.body.get());
    if (r.dynamic) Wake(r);
  }
}

void BulletPhysics::UpdateActivity(BodyRec& r) {
  GameObject& o = *r.object;
  if (EnabledChanged(r)) {
    Rebuild(r);  // calls back here with the flags as built
    return;
  }
  const bool want = !EngineInternals::Dead(o) && o.activeInHierarchy() && (r.dynamic || !r.shapes.empty());
  if (want && !r.inWorld) AddToWorld(r);
  else if (!want && r.inWorld) RemoveFromWorld(r);
}

bool BulletPhysics::EnabledChanged(const BodyRec& r) {
  // A collider registered since the last build counts as built disabled.
  for (size_t i = 0; i < std::max(r.colliders.size(), r.builtEnabled.size()); ++i) {
    const bool now = i < r.colliders.size() && r.colliders[i]->enabled();
    const bool built = i < r.builtEnabled.size() && r.builtEnabled[i];
    if (now != built) return true;
  }
  return false;
}

// --- components ------------------------------------------------------------------------------

BodyRec* BulletPhysics::Resolve(BodyId id) const {
  if (id.index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[id.index];
  return slot.generation == id.generation ? slot.rec : nullptr;
}

BodyRec* BulletPhysics::Find(const GameObject& o) const {
  auto it = byObject_.find(&o);
  return it == byObject_.end() ? nullptr : it->second;
}

namespace {
bool Registered(const BodyRec* r, const Collider& c) {
  return r && std::find(r->colliders.begin(), r->colliders.end(), &c) != r->colliders.end();
}
}  // namespace

BodyId BulletPhysics::AddRigidbody(Rigidbody& rb) {
  if (BodyRec* known = Resolve(rb.body()); known && known->rb == &rb) return known->id;
  BodyRec& r = RecFor(rb.gameObject());
  if (r.rb && r.rb != &rb) return {};  // one rigid body per object
  r.rb = &rb;
  r.follower = rb.follower();
  MarkDirty(r);  // built at the next sync, after the caller has set the fields
  return r.id;
}

void BulletPhysics::RemoveRigidbody(Rigidbody& rb) {
  BodyRec* found = Resolve(rb.body());
  if (!found || found->rb != &rb) return;
  BodyRec& r = *found;
  r.rb = nullptr;
  if (r.colliders.empty() || EngineInternals::Dead(*r.object)) DestroyRec(r);
  else Rebuild(r);
}

void BulletPhysics::AddCollider(Collider& c) {
  if (Registered(Find(c.gameObject()), c)) return;
  BodyRec& r = RecFor(c.gameObject());
  r.colliders.push_back(&c);
  MarkDirty(r);  // built at the next sync, after the caller has set the fields
}

void BulletPhysics::RemoveCollider(Collider& c) {
  BodyRec* found = Find(c.gameObject());
  if (!Registered(found, c)) return;
  BodyRec& r = *found;
  std::erase(r.colliders, &c);
  if ((r.colliders.empty() && !r.rb) || EngineInternals::Dead(*r.object)) {
    DestroyRec(r);
  } else {
    Rebuild(r);
  }
}

BodyRec* BulletPhysics::Ensure(Collider& c) {
  GameObject& o = c.gameObject();
  if (BodyRec* r = Find(o); Registered(r, c)) return r;
  if (!EngineInternals::Live(o) || EngineInternals::Dead(o) || EngineInternals::Dead(c)) return nullptr;
  AddCollider(c);
  return Find(o);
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
    if (r->dynamic) Wake(*r);
}

void BulletPhysics::Sync(bool beforeStep, float dt) {
  const uint64_t activation = EngineInternals::ImplOf(engine_).activationVersion;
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
        if (!(BuildKeyOf(*r.shapeColliders[k]) == r.built[k])) {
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
        Wake(*r);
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
  // Where every body sleeps a step changes nothing, yet Bullet would still walk every pair.
  if (!AnyAwake()) return;
  world_->stepSimulation(dt, 0, dt);
  world_->DropPredictiveContacts();
  aabbsStale_ = true;
  WriteBack(dt);
  resting_.AfterStep(awake_, dt);
}

bool BulletPhysics::AnyAwake() const {
  return std::any_of(recs_.begin(), recs_.end(),
                     [](const auto& r) { return r->dynamic && r->inWorld && r->body->isActive(); });
}

void BulletPhysics::WriteBack(float dt) {
  awake_.clear();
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
    if (awake) awake_.push_back(&r);
    const btTransform& t = r.body->getWorldTransform();
    GameObject& o = *r.object;
    o.SetPosition(FromBt(t.getOrigin()));
    o.SetRotation(FromBt(t.getRotation()));
    r.syncedTransformVersion = o.transformVersion();
  }
}

std::optional<RaycastHit> BulletPhysics::Raycast(const Ray& ray, bool includeTriggers) {
  // A short segment first keeps the hit fraction precise; the long one covers the rest.
  if (auto hit = RaycastAlong(ray, kNearRayLength, includeTriggers)) return hit;
  return RaycastAlong(ray, kRayLength, includeTriggers);
}

std::optional<RaycastHit> BulletPhysics::RaycastAlong(const Ray& ray, float length, bool includeTriggers) {
  const Vec3 dir = NormalizedOrZero(ray.direction);
  if (dir == Vec3(0.0f) || !(length > 0.0f)) return std::nullopt;
  Sync(false, 0.0f);
  if (aabbsStale_) {
    world_->updateAabbs();
    aabbsStale_ = false;
  }
  const btVector3 from = Bt(ray.origin);
  RayCallback cb(from, Bt(ray.origin + dir * length), includeTriggers);
  world_->rayTest(from, cb.m_rayToWorld, cb);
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

// --- bodies by id ---------------------------------------------------------------------------

void BulletPhysics::Wake(BodyRec& r) {
  resting_.Wake(r);
  r.body->activate(true);
  r.wasAwake = true;
}

Vec3 BulletPhysics::LinearVelocity(BodyId id) const {
  const BodyRec* r = Resolve(id);
  return r ? FromBt(r->body->getLinearVelocity()) : Vec3(0.0f);
}

void BulletPhysics::SetLinearVelocity(BodyId id, const Vec3& v) {
  if (BodyRec* r = Resolve(id)) {
    Wake(*r);
    r->body->setLinearVelocity(Bt(v));
  }
}

Vec3 BulletPhysics::AngularVelocity(BodyId id) const {
  const BodyRec* r = Resolve(id);
  return r ? FromBt(r->body->getAngularVelocity()) : Vec3(0.0f);
}

void BulletPhysics::SetAngularVelocity(BodyId id, const Vec3& w) {
  if (BodyRec* r = Resolve(id)) {
    Wake(*r);
    r->body->setAngularVelocity(Bt(w));
  }
}

void BulletPhysics::ApplyContactFlags(BodyRec& r) {
  int flags = r.body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (r.allTriggers || (r.dynamic && r.follower)) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  r.body->setCollisionFlags(flags);
}

void BulletPhysics::SetFollower(BodyId id, bool on) {
  BodyRec* r = Resolve(id);
  if (!r || r->follower == on) return;
  // What rested on it loses its support (or meets it again): it must wake and look.
  if (r->inWorld) resting_.WakeNeighbours(*r);
  r->follower = on;
  ApplyContactFlags(*r);
  ApplyGravity(*r, !r->rb || r->rb->useGravity());
}

void BulletPhysics::SetGravityEnabled(BodyId id, bool on) {
  if (BodyRec* r = Resolve(id)) ApplyGravity(*r, on);
}

void BulletPhysics::AddForce(BodyId id, const Vec3& force, ForceMode mode) {
  BodyRec* r = Resolve(id);
  if (!r) return;
  Wake(*r);
  btRigidBody& b = *r->body;
  switch (mode) {
    case ForceMode::Force:
      r->force += force;
      QueueForce(*r);
      break;
    case ForceMode::Impulse: b.applyCentralImpulse(Bt(force)); break;
    case ForceMode::VelocityChange: b.setLinearVelocity(b.getLinearVelocity() + Bt(force)); break;
  }
}

void BulletPhysics::AddTorque(BodyId id, const Vec3& torque, ForceMode mode) {
  BodyRec* r = Resolve(id);
  if (!r) return;
  Wake(*r);
  btRigidBody& b = *r->body;
  switch (mode) {
    case ForceMode::Force:
      r->torque += torque;
      QueueForce(*r);
      break;
    case ForceMode::Impulse: b.applyTorqueImpulse(Bt(torque)); break;
    case ForceMode::VelocityChange: b.setAngularVelocity(b.getAngularVelocity() + Bt(torque)); break;
  }
}

bool BulletPhysics::Resting(BodyId id) const {
  const BodyRec* r = Resolve(id);
  return r && r->rest.resting;
}

bool BulletPhysics::Sleeping(BodyId id) const {
  const BodyRec* r = Resolve(id);
  return r && !r->body->isActive();
}

}  // namespace rt
