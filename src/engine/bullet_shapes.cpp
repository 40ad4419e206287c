#include "engine/bullet_shapes.h"

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

template <class... F>
struct Visitor : F... {
  using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

btVector3 Bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

constexpr float kMinScale = 1e-4f;
// Bullet rounds shapes by a collision margin. A box's or a cylinder's margin is taken from
// inside the shape: at most kMaxInnerMargin, and no more than kInnerMarginShare of the
// smallest half extent, so thin shapes keep their corners.
constexpr btScalar kMaxInnerMargin = 0.04f;
constexpr btScalar kInnerMarginShare = 0.2f;
// A hull's margin is added around its points: kHullMarginShare of its smallest extent, kept
// between kMinHullMargin and kMaxHullMargin.
constexpr btScalar kHullMarginShare = 0.05f;
constexpr btScalar kMinHullMargin = 0.001f;
constexpr btScalar kMaxHullMargin = 0.02f;

// Smallest component (btVector3::minAxis gives the index, not the value).
btScalar MinComponent(const btVector3& v) { return std::min({v.x(), v.y(), v.z()}); }

btScalar SmallestExtent(const btCollisionShape& shape) {
  btVector3 mn, mx;
  shape.getAabb(btTransform::getIdentity(), mn, mx);
  return MinComponent(mx - mn);
}

Vec3 SafeScale(const Vec3& s) {
  return Vec3(std::max(std::abs(s.x), kMinScale), std::max(std::abs(s.y), kMinScale), std::max(std::abs(s.z), kMinScale));
}

}  // namespace

ShapeBuildKey BuildKeyOf(const Collider& c) {
  ShapeBuildKey key;
  key.isTrigger = c.isTrigger;
  key.center = c.center;
  std::visit(Visitor{[&](const ConvexHullShape& h) { key.params = HullPointCount{h.points.size()}; },
                     [&](const auto& other) { key.params = other; }},
             c.shape());
  return key;
}

float BulletDamping(float drag, float dt) {
  if (!(drag > 0.0f) || !(dt > 0.0f)) return 0.0f;
  // Bullet applies v *= (1 - d)^dt each step; solve for v *= 1 / (1 + drag * dt).
  const double keep = 1.0 / (1.0 + static_cast<double>(drag) * dt);
  const double d = 1.0 - std::pow(keep, 1.0 / dt);
  return static_cast<float>(std::clamp(d, 0.0, 1.0));
}

std::unique_ptr<btCollisionShape> MakeBulletShape(const ShapeParams& shape) {
  return std::visit(Visitor{[](const BoxShape& b) -> std::unique_ptr<btCollisionShape> {
                              return std::make_unique<btBoxShape>(Bt(glm::abs(b.size) * 0.5f));
                            },
                            [](const SphereShape& s) -> std::unique_ptr<btCollisionShape> {
                              return std::make_unique<btSphereShape>(std::abs(s.radius));
                            },
                            [](const CapsuleShape& cap) -> std::unique_ptr<btCollisionShape> {
                              const float r = std::abs(cap.radius);
                              return std::make_unique<btCapsuleShape>(r, std::max(0.0f, std::abs(cap.height) - 2.0f * r));
                            },
                            [](const CylinderShape& cyl) -> std::unique_ptr<btCollisionShape> {
                              const float r = std::abs(cyl.radius);
                              return std::make_unique<btCylinderShape>(btVector3(r, std::abs(cyl.height) * 0.5f, r));
                            },
                            [](const ConvexHullShape& h) -> std::unique_ptr<btCollisionShape> {
                              if (h.points.empty()) return nullptr;
                              auto hull = std::make_unique<btConvexHullShape>();
                              for (const Vec3& p : h.points) hull->addPoint(Bt(p), false);
                              hull->recalcLocalAabb();
                              return hull;
                            }},
                    shape);
}

void ScaleBulletShape(ShapeType type, btCollisionShape& shape, const Vec3& scale) {
  const Vec3 s = SafeScale(scale);
  btVector3 scaling = Bt(s);
  if (type == ShapeType::Sphere) {
    const float m = std::max({s.x, s.y, s.z});
    scaling = btVector3(m, m, m);
  } else if (type == ShapeType::Capsule) {
    const float m = std::max(s.x, s.z);
    scaling = btVector3(m, s.y, m);
  }
  shape.setLocalScaling(scaling);
  switch (type) {
    case ShapeType::Box:
    case ShapeType::Cylinder: {
      const btScalar smallestHalfExtent = 0.5f * SmallestExtent(shape);
      shape.setMargin(std::min<btScalar>(kMaxInnerMargin, kInnerMarginShare * smallestHalfExtent));
      break;
    }
    case ShapeType::ConvexHull:
      shape.setMargin(std::clamp<btScalar>(kHullMarginShare * SmallestExtent(shape), kMinHullMargin, kMaxHullMargin));
      break;
    case ShapeType::Sphere:
    case ShapeType::Capsule: break;  // their margin is their radius
  }
}

}  // namespace rt
