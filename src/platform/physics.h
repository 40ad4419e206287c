#pragma once
// Rigid-body physics on the engine's fixed step: bodies, colliders, trigger boxes, the per-pair
// ignore switch and raycasts; and the camera's screen/world conversions.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/engine.h"

namespace rt {

/// How AddForce/AddTorque act. Force: for the next physics step only, scaled by mass
/// (a continuous force applied during one step). Impulse: an instant change of momentum.
/// VelocityChange: an instant change of velocity, mass ignored.
enum class ForceMode { Force, Impulse, VelocityChange };

/// Names a body of the physics world. The slot's generation moves on when the body is freed,
/// so an id kept after that names nothing (every call on it does nothing) even once the slot
/// holds a new body.
struct BodyId {
  static constexpr uint32_t kNoIndex = UINT32_MAX;
  uint32_t index = kNoIndex;
  uint32_t generation = 0;
  [[nodiscard]] bool valid() const { return index != kNoIndex; }
  bool operator==(const BodyId&) const = default;
};

/// The kinds of collision shape, in the order of `ShapeParams`' alternatives.
enum class ShapeType : uint8_t { Box, Sphere, Capsule, Cylinder, ConvexHull };

/// Axis-aligned box in local space.
struct BoxShape {
  Vec3 size{1.0f};  ///< full extents
  bool operator==(const BoxShape&) const = default;
};
/// Sphere.
struct SphereShape {
  float radius = 0.5f;
  bool operator==(const SphereShape&) const = default;
};
/// Capsule along the local y axis.
struct CapsuleShape {
  float radius = 0.5f;
  float height = 2.0f;  ///< total height including the caps
  bool operator==(const CapsuleShape&) const = default;
};
/// Cylinder along the local y axis.
struct CylinderShape {
  float radius = 0.5f;
  float height = 1.0f;
  bool operator==(const CylinderShape&) const = default;
};
/// Convex hull of points in local space (a view of the collider's points).
struct ConvexHullShape {
  std::span<const Vec3> points;
};
/// A collider's shape with its typed parameters.
using ShapeParams = std::variant<BoxShape, SphereShape, CapsuleShape, CylinderShape, ConvexHullShape>;

[[nodiscard]] inline ShapeType ShapeTypeOf(const ShapeParams& p) { return static_cast<ShapeType>(p.index()); }

/// A dynamic body on the object it is attached to; colliders on the same object give its shape.
class Rigidbody : public Component {
 public:
  float mass = 1.0f;                ///< kg; a change applies at the next step (of an awake body)
  float drag = 0.0f;                ///< linear damping: each step divides the velocity by 1 + drag * dt
  float angularDrag = 0.05f;        ///< angular damping per second
  bool continuousCollision = true;  ///< sweep fast motion so it never tunnels through walls

  [[nodiscard]] Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  [[nodiscard]] Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& w);
  [[nodiscard]] bool useGravity() const;
  void SetUseGravity(bool on);
  /// Adds a force for the next physics step (world axes).
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// Adds a torque for the next physics step (world axes).
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  /// True while the body rests asleep.
  [[nodiscard]] bool sleeping() const;
  /// A follower is moved only by its velocity and by setting its transform (a copy that follows
  /// a stream): no gravity, and no contact pushes it or is pushed by it. Rays still hit it.
  [[nodiscard]] bool follower() const { return follower_; }
  void SetFollower(bool on);
  /// The body this component drives (none before Awake or once the body is gone).
  [[nodiscard]] BodyId body() const { return body_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  BodyId body_;
  bool useGravity_ = true;
  bool follower_ = false;
};

/// A collision shape on an object. Without a Rigidbody on the same object it is static (colliders
/// on child objects do not join a parent's body). The shape is built at the next physics sync, so
/// fields may be set right after AddComponent; later changes of the dimensions, `center` or
/// `isTrigger` (or the number of hull points) rebuild it. Several colliders on one object form one
/// compound body; IgnoreCollision works per body.
class Collider : public Component {
 public:
  bool isTrigger = false;  ///< trigger: reported by raycasts, no contact response
  Vec3 center{0.0f};       ///< offset of the shape in the object's local space

  [[nodiscard]] ShapeType shapeType() const { return type_; }
  /// The shape as it stands now, with its parameters.
  [[nodiscard]] virtual ShapeParams shape() const = 0;

  void Awake() override;
  void OnDestroy() override;

 protected:
  explicit Collider(ShapeType type) : type_(type) {}

 private:
  ShapeType type_;
};

/// Axis-aligned box in local space.
class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(ShapeType::Box) {}
  Vec3 size{1.0f};  ///< full extents
  [[nodiscard]] ShapeParams shape() const override { return BoxShape{size}; }
};

/// Sphere.
class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(ShapeType::Sphere) {}
  float radius = 0.5f;
  [[nodiscard]] ShapeParams shape() const override { return SphereShape{radius}; }
};

/// Capsule along the local y axis.
class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(ShapeType::Capsule) {}
  float radius = 0.5f;
  float height = 2.0f;  ///< total height including the caps
  [[nodiscard]] ShapeParams shape() const override { return CapsuleShape{radius, height}; }
};

/// Cylinder along the local y axis.
class CylinderCollider : public Collider {
 public:
  CylinderCollider() : Collider(ShapeType::Cylinder) {}
  float radius = 0.5f;
  float height = 1.0f;
  [[nodiscard]] ShapeParams shape() const override { return CylinderShape{radius, height}; }
};

/// Convex hull of points in local space.
class ConvexCollider : public Collider {
 public:
  ConvexCollider() : Collider(ShapeType::ConvexHull) {}
  std::vector<Vec3> points;
  [[nodiscard]] ShapeParams shape() const override { return ConvexHullShape{points}; }
};

/// A ray in world space.
struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  ///< unit length
};

/// The nearest collider along a ray.
struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0.0f};
  float distance = 0.0f;
};

/// The physics world of the engine.
class Physics {
 public:
  virtual ~Physics() = default;
  /// World gravity (default (0, -9.81, 0)).
  virtual void SetGravity(const Vec3& g) = 0;
  [[nodiscard]] virtual Vec3 gravity() const = 0;
  /// Makes the physics ignore (or stop ignoring) contacts between two colliders.
  virtual void IgnoreCollision(Collider& a, Collider& b, bool ignore = true) = 0;
  /// The nearest hit along the ray, of unlimited length; triggers count unless told otherwise.
  [[nodiscard]] virtual std::optional<RaycastHit> Raycast(const Ray& ray, bool includeTriggers = true) = 0;
  /// Number of bodies in the world (tests, benchmarks).
  [[nodiscard]] virtual int bodyCount() const = 0;

  // Engine side.
  /// One fixed step of `dt` seconds: pushes moved transforms into bodies, simulates,
  /// writes body transforms back.
  virtual void Step(float dt) = 0;
  /// Pushes transforms written since the last step into the bodies (before raycasts).
  virtual void SyncTransforms() = 0;

  // Component side: what Rigidbody and Collider call. A body is made for an object with its
  // first component and freed with its last; calls on an id that names nothing do nothing.
  /// Joins a rigid body to its object's body; no id when the object has another rigid body.
  virtual BodyId AddRigidbody(Rigidbody& rb) = 0;
  virtual void RemoveRigidbody(Rigidbody& rb) = 0;
  virtual void AddCollider(Collider& c) = 0;
  virtual void RemoveCollider(Collider& c) = 0;
  [[nodiscard]] virtual Vec3 LinearVelocity(BodyId body) const = 0;
  virtual void SetLinearVelocity(BodyId body, const Vec3& v) = 0;
  [[nodiscard]] virtual Vec3 AngularVelocity(BodyId body) const = 0;
  virtual void SetAngularVelocity(BodyId body, const Vec3& w) = 0;
  /// World gravity on the body, or none.
  virtual void SetGravityEnabled(BodyId body, bool on) = 0;
  virtual void AddForce(BodyId body, const Vec3& force, ForceMode mode) = 0;
  virtual void AddTorque(BodyId body, const Vec3& torque, ForceMode mode) = 0;
  [[nodiscard]] virtual bool Sleeping(BodyId body) const = 0;
  /// Makes the body a follower (see Rigidbody::SetFollower), or a plain dynamic body again.
  virtual void SetFollower(BodyId body, bool on) = 0;
};

/// A perspective camera on its object. It looks along its object's local -z axis with local +y
/// up (right-handed world, y up), and covers the engine's Screen.
class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  ///< vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  Color background{0.1f, 0.1f, 0.12f, 1.0f};

  /// World point to screen: x, y in pixels (origin bottom-left), z = depth along the view axis.
  [[nodiscard]] Vec3 WorldToScreenPoint(const Vec3& world) const;
  /// Screen point (pixels, z = depth along the view axis) to world.
  [[nodiscard]] Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  /// Ray from the camera through a screen point.
  [[nodiscard]] Ray ScreenPointToRay(const Vec2& screen) const;
  /// View and projection matrices (OpenGL clip conventions) for the renderer.
  [[nodiscard]] Mat4 viewMatrix() const;
  [[nodiscard]] Mat4 projectionMatrix() const;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace rt
