// Bodies named by id with a generation, colliders described by a typed shape, and bodies of
// many colliders whose enabled flags all count.
#include <gtest/gtest.h>

#include <variant>

#include "support/engine_fixture.h"

namespace rt {
namespace {

struct BodyIdTest : ::testing::Test {
  testing::EngineFixture f;
  Engine& e = f.engine();

  Rigidbody& Ball(Vec3 pos) {
    GameObject& o = e.CreateObject("ball");
    o.SetPosition(pos);
    auto& rb = o.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    o.AddComponent<SphereCollider>().radius = 0.5f;
    return rb;
  }
};

TEST_F(BodyIdTest, AnIdOfAFreedBodyNamesNothingEvenOnceItsSlotIsReused) {
  Rigidbody& first = Ball(Vec3(0));
  const BodyId stale = first.body();
  ASSERT_TRUE(stale.valid());
  e.Destroy(first.gameObject());
  f.Step();

  Rigidbody& second = Ball(Vec3(5, 0, 0));
  const BodyId fresh = second.body();
  ASSERT_TRUE(fresh.valid());
  EXPECT_EQ(fresh.index, stale.index);  // the freed slot is taken again...
  EXPECT_NE(fresh, stale);              // ...under a new generation

  Physics& physics = e.physics();
  physics.SetLinearVelocity(stale, Vec3(0, 10, 0));
  physics.AddForce(stale, Vec3(0, 100, 0), ForceMode::Impulse);
  EXPECT_EQ(physics.LinearVelocity(stale), Vec3(0.0f));
  EXPECT_FALSE(physics.Sleeping(stale));
  f.Step(5, 0.02f);
  EXPECT_EQ(second.velocity(), Vec3(0.0f));
  EXPECT_NEAR(second.gameObject().position().y, 0.0f, 1e-6f);

  physics.SetLinearVelocity(fresh, Vec3(0, 1, 0));
  EXPECT_EQ(second.velocity(), Vec3(0, 1, 0));
}

TEST_F(BodyIdTest, ARigidBodyWithoutAnObjectBodyOfItsOwnHasNoId) {
  Rigidbody& rb = Ball(Vec3(0));
  Rigidbody& extra = rb.gameObject().AddComponent<Rigidbody>();  // one rigid body per object
  EXPECT_TRUE(rb.body().valid());
  EXPECT_FALSE(extra.body().valid());
  extra.SetVelocity(Vec3(3, 0, 0));  // does nothing, touches no other body
  EXPECT_EQ(rb.velocity(), Vec3(0.0f));
}

TEST_F(BodyIdTest, EveryColliderKindDescribesItsShapeWithItsOwnParameters) {
  GameObject& o = e.CreateObject("shapes");
  auto& box = o.AddComponent<BoxCollider>();
  box.size = Vec3(1, 2, 3);
  auto& sphere = o.AddComponent<SphereCollider>();
  sphere.radius = 0.25f;
  auto& capsule = o.AddComponent<CapsuleCollider>();
  capsule.radius = 0.1f;
  capsule.height = 0.7f;
  auto& cylinder = o.AddComponent<CylinderCollider>();
  cylinder.height = 0.4f;
  auto& hull = o.AddComponent<ConvexCollider>();
  hull.points = {Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};

  const Collider* all[] = {&box, &sphere, &capsule, &cylinder, &hull};
  const ShapeType types[] = {ShapeType::Box, ShapeType::Sphere, ShapeType::Capsule, ShapeType::Cylinder,
                             ShapeType::ConvexHull};
  for (size_t i = 0; i < std::size(all); ++i) {
    EXPECT_EQ(all[i]->shapeType(), types[i]) << i;
    EXPECT_EQ(ShapeTypeOf(all[i]->shape()), types[i]) << i;
  }
  EXPECT_EQ(std::get<BoxShape>(box.shape()).size, Vec3(1, 2, 3));
  EXPECT_EQ(std::get<CapsuleShape>(capsule.shape()), (CapsuleShape{0.1f, 0.7f}));
  EXPECT_EQ(std::get<CylinderShape>(cylinder.shape()).height, 0.4f);
  EXPECT_EQ(std::get<ConvexHullShape>(hull.shape()).points.size(), 4u);
}

// A body made of more colliders than fit a 64-bit mask: switching the last one off and on
// must still take it out of the shape and put it back.
TEST_F(BodyIdTest, EnablingAndDisablingTheSeventiethColliderOfABodyCounts) {
  constexpr int kColliders = 70;
  GameObject& o = e.CreateObject("long wall");
  std::vector<BoxCollider*> parts;
  for (int i = 0; i < kColliders; ++i) {
    auto& c = o.AddComponent<BoxCollider>();
    c.center = Vec3(static_cast<float>(i), 0, 0);
    c.size = Vec3(0.9f);
    parts.push_back(&c);
  }
  const Ray down{Vec3(kColliders - 1, 10, 0), Vec3(0, -1, 0)};
  auto hit = e.physics().Raycast(down);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, parts.back());

  parts.back()->SetEnabled(false);
  EXPECT_FALSE(e.physics().Raycast(down));
  parts.back()->SetEnabled(true);
  hit = e.physics().Raycast(down);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, parts.back());
}

}  // namespace
}  // namespace rt
