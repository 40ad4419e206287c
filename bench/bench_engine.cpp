// The runtime's cost over bare Bullet for a heap of 298 items, settled (every body asleep) and
// kept moving (shaken like a tray, the same way in both worlds), and a frame with no physics
// step due.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bullet_physics.h"
#include "platform/pref_keys.h"
#include "platform/prefs.h"
#include "scenes/scenes.h"
#include "fixtures/shaken_heap.h"
#include "support/engine_fixture.h"

namespace pref = quorbit::pref;

namespace {

using namespace quorbit::bench;

void BM_HeapStep_Runtime(benchmark::State& state) {
  RuntimeHeap heap;
  rt::Physics& physics = heap.f.engine().physics();
  for (auto _ : state) physics.Step(kStep);
  int sleeping = 0;
  for (auto* rb : heap.f.engine().FindAll<rt::Rigidbody>()) sleeping += rb->sleeping() ? 1 : 0;
  state.counters["bodies"] = physics.bodyCount();
  state.counters["sleeping"] = sleeping;
}
BENCHMARK(BM_HeapStep_Runtime)->Unit(benchmark::kMicrosecond);

// Times the steps of a shaken heap after its warm-up, and counts how many bodies each step kept
// awake (outside the timing).
template <class Shaken>
void StepShaken(benchmark::State& state) {
  Shaken shaken;
  for (int i = 0; i < kWarmSteps; ++i) shaken.Step();
  int64_t awakeSteps = 0;
  for (auto _ : state) {
    shaken.Step();
    state.PauseTiming();
    awakeSteps += shaken.AwakeCount();
    state.ResumeTiming();
  }
  state.counters["awake_bodies"] = static_cast<double>(awakeSteps) /
                                   static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_HeapStepAwake_Runtime(benchmark::State& state) { StepShaken<ShakenRuntimeHeap>(state); }
// Both awake benches run the same number of steps, so they cover the same stretch of shaking.
BENCHMARK(BM_HeapStepAwake_Runtime)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_Frame_NoPhysics(benchmark::State& state) {
  RuntimeHeap heap;
  rt::Engine& e = heap.f.engine();
  // Frames far shorter than the fixed step: no physics step falls due while measuring.
  e.time().fixedDeltaTime = 1e9f;
  for (auto _ : state) e.Step(1.0f / 300.0f);
}
BENCHMARK(BM_Frame_NoPhysics)->Unit(benchmark::kMicrosecond);

// --- bare Bullet -----------------------------------------------------------------------------

struct BareHeap {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  btRigidBody& Add(std::unique_ptr<btCollisionShape> shape, float mass, const rt::Vec3& p, const rt::Quat& q) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
    info.m_friction = 0.6f;
    info.m_startWorldTransform = btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
    auto body = std::make_unique<btRigidBody>(info);
    world.addRigidBody(body.get());
    shapes.push_back(std::move(shape));
    bodies.push_back(std::move(body));
    return *bodies.back();
  }

  explicit BareHeap(int settleSteps = kSettleSteps) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    for (const WallPlan& w : Walls())
      Add(std::make_unique<btBoxShape>(btVector3(w.size.x, w.size.y, w.size.z) * 0.5f), 0.0f, w.position,
          rt::Quat(1, 0, 0, 0));
    const std::vector<rt::Vec3> hull = HullPoints();
    for (const ItemPlan& s : HeapPlan()) {
      std::unique_ptr<btCollisionShape> shape;
      switch (s.kind) {
        case Kind::Box: shape = std::make_unique<btBoxShape>(btVector3(0.3f, 0.2f, 0.25f)); break;
        case Kind::Sphere: shape = std::make_unique<btSphereShape>(0.3f); break;
        case Kind::Capsule: shape = std::make_unique<btCapsuleShape>(0.2f, 0.4f); break;
        case Kind::Cylinder: shape = std::make_unique<btCylinderShape>(btVector3(0.3f, 0.2f, 0.3f)); break;
        case Kind::Convex: {
          auto h = std::make_unique<btConvexHullShape>();
          for (const rt::Vec3& p : hull) h->addPoint(btVector3(p.x, p.y, p.z), false);
          h->recalcLocalAabb();
          h->setMargin(0.02f);
          shape = std::move(h);
          break;
        }
      }
      btRigidBody& b = Add(std::move(shape), 1.0f, s.position, s.rotation);
      b.setDamping(rt::BulletDamping(0.1f, kStep), rt::BulletDamping(0.5f, kStep));
      btVector3 mn, mx;
      b.getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
      const btVector3 d = mx - mn;
      const float half = 0.5f * std::min({d.x(), d.y(), d.z()});
      b.setCcdMotionThreshold(half * 0.5f);
      b.setCcdSweptSphereRadius(half * 0.9f);
    }
    for (int i = 0; i < settleSteps; ++i) world.stepSimulation(kStep, 0, kStep);
  }

  [[nodiscard]] int AwakeCount() const {
    int awake = 0;
    for (const auto& b : bodies) awake += (!b->isStaticObject() && b->isActive()) ? 1 : 0;
    return awake;
  }
};

// The bare world shaken as the runtime's: the same tosses, given the way Bullet takes them.
struct ShakenBareHeap {
  BareHeap heap{0};
  std::vector<btRigidBody*> bodies;
  int step = 0;
  ShakenBareHeap() {
    for (const auto& b : heap.bodies)
      if (!b->isStaticObject()) bodies.push_back(b.get());
  }
  void Step() {
    if (step++ % kShakeSteps == 0)
      for (size_t i = 0; i < bodies.size(); ++i) {
        const rt::Vec3 v = Toss(static_cast<int>(i));
        bodies[i]->activate(true);
        bodies[i]->setLinearVelocity(bodies[i]->getLinearVelocity() + btVector3(v.x, v.y, v.z));
      }
    heap.world.stepSimulation(kStep, 0, kStep);
  }
  [[nodiscard]] int AwakeCount() const { return heap.AwakeCount(); }
};

void BM_HeapStep_BareBullet(benchmark::State& state) {
  BareHeap heap;
  for (auto _ : state) heap.world.stepSimulation(kStep, 0, kStep);
  int sleeping = 0;
  for (const auto& b : heap.bodies) sleeping += (!b->isStaticObject() && !b->isActive()) ? 1 : 0;
  state.counters["bodies"] = heap.world.getNumCollisionObjects();
  state.counters["sleeping"] = sleeping;
}
BENCHMARK(BM_HeapStep_BareBullet)->Unit(benchmark::kMicrosecond);

void BM_HeapStepAwake_BareBullet(benchmark::State& state) { StepShaken<ShakenBareHeap>(state); }
BENCHMARK(BM_HeapStepAwake_BareBullet)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// --- the game's own level-139 scene ----------------------------------------------------------

// The offline scene of the last level after its 298 items were poured and had time to settle.
struct Level139 {
  rt::testing::EngineFixture f;
  Level139() {
    rt::Engine& e = f.engine();
    quorbit::scenes::RegisterAll(e);
    e.prefs().Set(pref::kLevel, 139);
    e.LoadSceneNow("GameplayOffline");
    f.Step(60 * 60);  // one simulated minute at 60 frames per second
  }
};

void BM_HeapStep_Level139(benchmark::State& state) {
  Level139 level;
  rt::Physics& physics = level.f.engine().physics();
  for (auto _ : state) physics.Step(kStep);
  int bodies = 0, sleeping = 0;
  for (auto* rb : level.f.engine().FindAll<rt::Rigidbody>()) {
    ++bodies;
    sleeping += rb->sleeping() ? 1 : 0;
  }
  state.counters["rigidbodies"] = bodies;
  state.counters["sleeping"] = sleeping;
}
BENCHMARK(BM_HeapStep_Level139)->Unit(benchmark::kMicrosecond);

void BM_Frame_Level139_NoPhysics(benchmark::State& state) {
  Level139 level;
  rt::Engine& e = level.f.engine();
  e.time().fixedDeltaTime = 1e9f;  // no physics step falls due while measuring
  for (auto _ : state) e.Step(1.0f / 300.0f);
}
BENCHMARK(BM_Frame_Level139_NoPhysics)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
