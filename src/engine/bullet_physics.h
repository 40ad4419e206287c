#pragma once
// The physics world on Bullet. Each object with colliders or a rigid body is one Bullet body:
// dynamic with a Rigidbody, static without; several colliders (or an offset) make a compound.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/bullet_resting.h"
#include "engine/bullet_shapes.h"
#include "platform/physics.h"

namespace rt {

/// One Bullet body and what it was built from.
struct BodyRec {
  GameObject* object = nullptr;
  Rigidbody* rb = nullptr;
  std::vector<Collider*> colliders;                       // registered, in attachment order
  std::vector<Collider*> shapeColliders;                  // in the current shape; index = compound child
  std::vector<std::unique_ptr<btCollisionShape>> shapes;  // one per shape collider
  std::unique_ptr<btCompoundShape> compound;              // several colliders or an offset
  std::unique_ptr<btCompoundShape> emptyShape;            // a body with no collider yet
  std::unique_ptr<btRigidBody> body;
  std::vector<ShapeBuildKey> built;   // per shape collider, as built
  std::vector<uint8_t> builtEnabled;  // per registered collider: enabled when last built
  std::vector<BodyRec*> ignored;      // bodies this one does not collide with
  BodyId id;                          // this body's slot and generation
  size_t index = 0;                   // position in BulletPhysics::recs_
  bool dirty = true;                  // components changed: rebuilt at the next sync
  bool inWorld = false;
  bool dynamic = false;
  bool wasAwake = false;
  bool forcePending = false;
  bool allTriggers = false;  // every shape is a trigger
  bool follower = false;     // see Rigidbody::SetFollower
  RestState rest;
  uint64_t syncedTransformVersion = 0;
  Vec3 appliedScale{1.0f};
  float appliedDrag = -1.0f, appliedAngularDrag = -1.0f, appliedMass = -1.0f, appliedStep = -1.0f;
  Vec3 force{0.0f};
  Vec3 torque{0.0f};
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

  BodyId AddRigidbody(Rigidbody& rb) override;
  void RemoveRigidbody(Rigidbody& rb) override;
  void AddCollider(Collider& c) override;
  void RemoveCollider(Collider& c) override;
  [[nodiscard]] Vec3 LinearVelocity(BodyId body) const override;
  void SetLinearVelocity(BodyId body, const Vec3& v) override;
  [[nodiscard]] Vec3 AngularVelocity(BodyId body) const override;
  void SetAngularVelocity(BodyId body, const Vec3& w) override;
  void SetGravityEnabled(BodyId body, bool on) override;
  void AddForce(BodyId body, const Vec3& force, ForceMode mode) override;
  void AddTorque(BodyId body, const Vec3& torque, ForceMode mode) override;
  [[nodiscard]] bool Sleeping(BodyId body) const override;
  void SetFollower(BodyId body, bool on) override;

  [[nodiscard]] btDiscreteDynamicsWorld& world() { return *world_; }
  /// True while the body rests apart from its heap (see bullet_resting.h).
  [[nodiscard]] bool Resting(BodyId body) const;

 private:
  // The nearest hit along the first `length` metres of the ray.
  std::optional<RaycastHit> RaycastAlong(const Ray& ray, float length, bool includeTriggers);
  /// A slot of the id table: the body it holds now, and the generation ids must carry.
  struct Slot {
    BodyRec* rec = nullptr;
    uint32_t generation = 0;
  };

  [[nodiscard]] BodyRec* Resolve(BodyId id) const;
  [[nodiscard]] BodyRec* Find(const GameObject& o) const;
  /// The body of a collider, registering the collider now if its object is live (IgnoreCollision
  /// may come before the collider's Awake).
  BodyRec* Ensure(Collider& c);
  BodyRec& RecFor(GameObject& o);
  void ApplyGravity(BodyRec& r, bool on);
  /// Contact response as the body's shapes and follower mode ask.
  static void ApplyContactFlags(BodyRec& r);
  void QueueForce(BodyRec& r);
  void Wake(BodyRec& r);
  void Rebuild(BodyRec& r);
  void ApplyScale(BodyRec& r, const Vec3& scale);
  void UpdateMassAndCcd(BodyRec& r);
  void PushTransform(BodyRec& r);
  void UpdateActivity(BodyRec& r);
  [[nodiscard]] static bool EnabledChanged(const BodyRec& r);
  void AddToWorld(BodyRec& r);
  void RemoveFromWorld(BodyRec& r);
  void DestroyRec(BodyRec& r);
  void Sync(bool beforeStep, float dt);
  void MarkDirty(BodyRec& r);
  [[nodiscard]] bool AnyAwake() const;
  /// Copies moved bodies back to their objects after a step of `dt` seconds.
  void WriteBack(float dt);

  Engine& engine_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btCollisionAlgorithmCreateFunc> convexPairs_;  // outlives the world's pairs
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btOverlapFilterCallback> pairFilter_;  // outlives the world that calls it
  std::unique_ptr<RestingWorld> world_;
  RestingBodies resting_;
  std::vector<BodyRec*> awake_;  // dynamic bodies awake after the last step
  std::vector<std::unique_ptr<BodyRec>> recs_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<const GameObject*, BodyRec*> byObject_;
  std::vector<BodyRec*> forced_;
  uint64_t syncedActivation_ = 0;
  bool aabbsStale_ = false;
  bool anyDirty_ = false;
  bool shuttingDown_ = false;
};

}  // namespace rt
