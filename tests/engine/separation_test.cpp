// The convex pair test that remembers what kept a pair apart: it skips only what the full test
// would have found apart, so a heap moves exactly as it does without it, and a pair kept apart
// still meets as soon as it closes in, however it turns.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/bullet_separation.h"

namespace rt {
namespace {

constexpr btScalar kStep = 0.02f;

// A bare Bullet world of mixed shapes falling into a walled box, with or without the test.
struct World {
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btCollisionAlgorithmCreateFunc> pairs;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit World(bool separatingAxes) {
    btDefaultCollisionConstructionInfo info;
    info.m_customCollisionAlgorithmMaxElementSize = SeparatingAxisPairSize();
    config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    if (separatingAxes) pairs = UseSeparatingAxisPairs(*dispatcher, *config);
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, config.get());
    world->setGravity(btVector3(0, -9.81f, 0));
  }
  ~World() {
    for (auto& b : bodies) world->removeRigidBody(b.get());
  }

  btRigidBody& Add(std::unique_ptr<btCollisionShape> shape, btScalar mass, const btTransform& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
    ci.m_startWorldTransform = at;
    ci.m_friction = 0.6f;
    bodies.push_back(std::make_unique<btRigidBody>(ci));
    shapes.push_back(std::move(shape));
    world->addRigidBody(bodies.back().get());
    return *bodies.back();
  }

  static std::unique_ptr<btCollisionShape> Gem() {
    auto hull = std::make_unique<btConvexHullShape>();
    for (int k = 0; k < 8; ++k) {
      const btScalar a = static_cast<btScalar>(k) * SIMD_PI / 4;
      hull->addPoint(btVector3(0.3f * std::cos(a), k % 2 ? 0.05f : -0.05f, 0.3f * std::sin(a)), false);
    }
    hull->addPoint(btVector3(0, 0.3f, 0), false);
    hull->addPoint(btVector3(0, -0.3f, 0), true);
    return hull;
  }

  void Heap() {
    Add(std::make_unique<btBoxShape>(btVector3(4, 0.5f, 4)), 0,
        btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    for (int side = 0; side < 4; ++side) {
      const btScalar x = side == 0 ? 3.2f : side == 1 ? -3.2f : 0, z = side == 2 ? 3.2f : side == 3 ? -3.2f : 0;
      const btVector3 half = x != 0 ? btVector3(0.2f, 2, 3.4f) : btVector3(3.4f, 2, 0.2f);
      Add(std::make_unique<btBoxShape>(half), 0, btTransform(btQuaternion::getIdentity(), btVector3(x, 2, z)));
    }
    for (int i = 0; i < 120; ++i) {
      std::unique_ptr<btCollisionShape> shape;
      switch (i % 4) {
        case 0: shape = Gem(); break;
        case 1: shape = std::make_unique<btCylinderShape>(btVector3(0.3f, 0.15f, 0.3f)); break;
        case 2: shape = std::make_unique<btCapsuleShape>(0.15f, 0.4f); break;
        default: shape = std::make_unique<btBoxShape>(btVector3(0.3f, 0.1f, 0.2f)); break;
      }
      const btVector3 at(-2.4f + 0.8f * static_cast<btScalar>(i % 7), 0.5f + 0.7f * static_cast<btScalar>(i / 49),
                         -2.4f + 0.8f * static_cast<btScalar>((i / 7) % 7));
      Add(std::move(shape), 1,
          btTransform(btQuaternion(0.3f * static_cast<btScalar>(i), 0.7f, 0.1f * static_cast<btScalar>(i)), at));
    }
  }
};

TEST(SeparatingAxisPairs, AHeapMovesExactlyAsWithTheFullTestEveryStep) {
  World plain(false), kept(true);
  plain.Heap();
  kept.Heap();
  for (int step = 0; step < 300; ++step) {
    plain.world->stepSimulation(kStep, 0, kStep);
    kept.world->stepSimulation(kStep, 0, kStep);
  }
  int moved = 0;
  for (size_t i = 0; i < plain.bodies.size(); ++i) {
    const btTransform& a = plain.bodies[i]->getWorldTransform();
    const btTransform& b = kept.bodies[i]->getWorldTransform();
    ASSERT_EQ(a.getOrigin(), b.getOrigin()) << "body " << i;
    ASSERT_EQ(a.getRotation(), b.getRotation()) << "body " << i;
    moved += a.getOrigin().y() < 0.5f ? 1 : 0;
  }
  EXPECT_GT(moved, 50);  // the heap did fall and pile up
}

// A long bar spinning fast beside a block: between steps its ends sweep far, so an axis that
// kept them apart one step proves nothing the next. It must still strike the block.
TEST(SeparatingAxisPairs, APairKeptApartMeetsAsSoonAsItTurnsIntoContact) {
  World w(true);
  w.world->setGravity(btVector3(0, 0, 0));
  btRigidBody& block = w.Add(std::make_unique<btBoxShape>(btVector3(0.2f, 0.2f, 0.2f)), 1,
                             btTransform(btQuaternion::getIdentity(), btVector3(0.9f, 0, 0)));
  auto bar = std::make_unique<btConvexHullShape>();
  for (const btScalar x : {-1.0f, 1.0f})
    for (const btScalar y : {-0.05f, 0.05f})
      for (const btScalar z : {-0.05f, 0.05f}) bar->addPoint(btVector3(x, y, z), true);
  btRigidBody& spinner = w.Add(std::move(bar), 1,
                               btTransform(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(0, 0, 0)));
  spinner.setAngularVelocity(btVector3(0, 0, 6.0f));
  spinner.setActivationState(DISABLE_DEACTIVATION);
  block.setActivationState(DISABLE_DEACTIVATION);
  for (int step = 0; step < 50 && block.getLinearVelocity().length() < 0.1f; ++step)
    w.world->stepSimulation(kStep, 0, kStep);
  EXPECT_GT(block.getLinearVelocity().length(), 0.1f);
}

}  // namespace
}  // namespace rt
