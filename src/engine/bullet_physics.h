#pragma once
// The physics world on Bullet. Each object with colliders or a rigid body is one Bullet body:
// dynamic with a Rigidbody, static without; several colliders (or an offset) make a compound.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"

namespace rt {

class BulletPhysics;

/// The values a collider's shape was built from; a change rebuilds the shape.
using ColliderParams = std::array<float, 8>;

/// One Bullet body and what it was built from.
struct BodyRec {
  GameObject* object = nullptr;
  BulletPhysics* physics = nullptr;
  Rigidbody* rb = nullptr;
  std::vector<Collider*> colliders;       // registered, in attachment order
  std::vector<Collider*> shapeColliders;  // in the current shape; index = compound child
  std::vector<std::unique_ptr<btCollisionShape>> shapes;  // one per shape collider
  std::unique_ptr<btCompoundShape> compound;              // several colliders or an offset
  std::unique_ptr<btCompoundShape> emptyShape;            // a body with no collider yet
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderParams> params;    // per shape collider, as built
  std::vector<BodyRec*> ignored;  // bodies this one does not collide with
  size_t index = 0;               // position in BulletPhysics::recs_
  bool dirty = true;   // components changed: rebuilt at the next sync
  bool inWorld = false;
  bool dynamic = false;
  bool wasAwake = false;
  bool forcePending = false;
  uint64_t syncedTransformVersion = 0;
  uint64_t enabledMask = 0;
  Vec3 appliedScale{1.0f};
  float appliedDrag = -1.0f, appliedAngularDrag = -1.0f, appliedMass = -1.0f, appliedStep = -1.0f;
  Vec3 force{0.0f};
  Vec3 torque{0.0f};
};

struct Rigidbody::State {
  BodyRec* rec = nullptr;
};

struct Collider::State {
  BodyRec* rec = nullptr;
};

class BulletPhysics final : public Physics {
 public:
  explicit BulletPhysics(Engine& engine);
  ~BulletPhysics() override;

  void SetGravity(const Vec3& g) override;
  [[nodiscard]] Vec3 gravity() const override { return gravity_; }
  void IgnoreCollision(Collider& a, Collider& b, bool ignore = true) override;
  [[nodiscard]] std::optional<RaycastHit> Raycast(const Ray& ray, bool includeTriggers = true) override;
  [[nodiscard]] int bodyCount() const override;
  void Step(float dt) override;
  void SyncTransforms() override;

  // Component side.
  void AddRigidbody(Rigidbody& rb);
  void RemoveRigidbody(Rigidbody& rb);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  /// Applies the body's gravity switch (world gravity or none).
  void ApplyGravity(BodyRec& r, bool on);
  /// Queues a rec whose accumulated force/torque acts in the next step.
  void QueueForce(BodyRec& r);
  /// Registers the collider now if its object is live (used before Awake by IgnoreCollision).
  BodyRec* Ensure(Collider& c);

  [[nodiscard]] btDiscreteDynamicsWorld& world() { return *world_; }

 private:
  BodyRec& RecFor(GameObject& o);
  void Rebuild(BodyRec& r);
  void ApplyScale(BodyRec& r, const Vec3& scale);
  void UpdateMassAndCcd(BodyRec& r);
  void PushTransform(BodyRec& r);
  void UpdateActivity(BodyRec& r);
  void AddToWorld(BodyRec& r);
  void RemoveFromWorld(BodyRec& r);
  void DestroyRec(BodyRec& r);
  void Sync(bool beforeStep, float dt);
  void MarkDirty(BodyRec& r);
  /// Copies moved bodies back to their objects after a step of `dt` seconds.
  void WriteBack(float dt);

  Engine& engine_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btOverlapFilterCallback> pairFilter_;  // outlives the world that calls it
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<BodyRec>> recs_;
  std::unordered_map<const GameObject*, BodyRec*> byObject_;
  std::vector<BodyRec*> forced_;
  uint64_t syncedActivation_ = 0;
  bool aabbsStale_ = false;
  bool anyDirty_ = false;
  bool shuttingDown_ = false;
};

/// Unity-like drag (v *= 1 / (1 + drag * dt) per step) as Bullet's damping factor.
[[nodiscard]] float BulletDamping(float drag, float dt);

/// Builds the unscaled Bullet shape of a collider (nullptr for an empty convex hull).
[[nodiscard]] std::unique_ptr<btCollisionShape> MakeBulletShape(const Collider& c);
/// The build values of a collider (kind, trigger flag, centre and dimensions).
[[nodiscard]] ColliderParams ParamsOf(const Collider& c);
/// Scales a collider's shape the way the object's scale scales that kind of collider.
void ScaleBulletShape(const Collider& c, btCollisionShape& shape, const Vec3& scale);

}  // namespace rt
