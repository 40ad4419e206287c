#pragma once
// Our collider shapes as Bullet shapes: building, scaling with the object, and the values a
// built shape is compared against to see that it must be rebuilt.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <variant>

#include "platform/physics.h"

namespace rt {

/// What a hull was built from, as far as a rebuild is concerned: its number of points.
struct HullPointCount {
  size_t points = 0;
  bool operator==(const HullPointCount&) const = default;
};

/// The values a collider's shape was built from; any change rebuilds the shape.
struct ShapeBuildKey {
  bool isTrigger = false;
  Vec3 center{0.0f};
  std::variant<BoxShape, SphereShape, CapsuleShape, CylinderShape, HullPointCount> params;
  bool operator==(const ShapeBuildKey&) const = default;
};

[[nodiscard]] ShapeBuildKey BuildKeyOf(const Collider& c);

/// The drag rule (each step divides the velocity by 1 + drag * dt) as Bullet's damping factor.
[[nodiscard]] float BulletDamping(float drag, float dt);

/// Builds the unscaled Bullet shape of a collider (nullptr for an empty convex hull).
[[nodiscard]] std::unique_ptr<btCollisionShape> MakeBulletShape(const ShapeParams& shape);
/// Scales a shape of the given type the way the object's scale scales that type, and keeps its
/// collision margin in proportion to its size.
void ScaleBulletShape(ShapeType type, btCollisionShape& shape, const Vec3& scale);

}  // namespace rt
