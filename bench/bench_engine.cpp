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
#include "support/engine_fixture.h"

namespace pref = quorbit::pref;

namespace {

constexpr int kItems = 298;
constexpr float kStep = 0.02f;
constexpr int kSettleSteps = 1500;  // 30 s of simulated time: the heap falls asleep
constexpr float kHalfArea = 4.5f;

enum class Kind { Box, Sphere, Capsule, Cylinder, Convex };

// The shaking that keeps a heap awake: every kShakeSteps steps each body is tossed up, a little
// sideways as its index says. Between two tosses a body is never still for long enough to rest
// or sleep, so every step solves the whole tumbling heap.
constexpr int kShakeSteps = 10;
constexpr int kWarmSteps = 100;  // the heap falls from its grid and starts tumbling first

rt::Vec3 Toss(int body) {
  const float a = 0.7f * static_cast<float>(body);
  return rt::Vec3(0.5f * std::cos(a), 1.5f, 0.5f * std::sin(a));
}

struct ItemPlan {
  Kind kind;
  rt::Vec3 position;
  rt::Quat rotation;
};

// The same heap for both worlds: a grid of mixed shapes dropped into a walled area.
std::vector<ItemPlan> HeapPlan() {
  std::vector<ItemPlan> plans;
  for (int i = 0; i < kItems; ++i) {
    const int layer = i / 49, cell = i % 49;
    const float x = -3.6f + 1.2f * static_cast<float>(cell % 7) + (layer % 2 ? 0.3f : 0.0f);
    const float z = -3.6f + 1.2f * static_cast<float>(cell / 7) + (layer % 2 ? 0.3f : 0.0f);
    plans.push_back({static_cast<Kind>(i % 5), rt::Vec3(x, 1.0f + 0.9f * static_cast<float>(layer), z),
                     rt::EulerDegrees(rt::Vec3(17.0f * static_cast<float>(i % 7), 31.0f * static_cast<float>(i % 11), 0.0f))});
  }
  return plans;
}

std::vector<rt::Vec3> HullPoints() {
  // An octahedron-like gem with a flat top: 10 points.
  std::vector<rt::Vec3> pts;
  for (int k = 0; k < 8; ++k) {
    const float a = static_cast<float>(k) * 0.785398f;
    pts.emplace_back(0.3f * std::cos(a), k % 2 ? 0.05f : -0.05f, 0.3f * std::sin(a));
  }
  pts.emplace_back(0.0f, 0.3f, 0.0f);
  pts.emplace_back(0.0f, -0.3f, 0.0f);
  return pts;
}

struct WallPlan {
  rt::Vec3 position, size;
};

std::vector<WallPlan> Walls() {
  const float h = 6.0f, t = 0.5f, span = 2.0f * kHalfArea + 2.0f * t;
  return {{rt::Vec3(0, -0.25f, 0), rt::Vec3(span, 0.5f, span)},
          {rt::Vec3(kHalfArea + t * 0.5f, h * 0.5f, 0), rt::Vec3(t, h, span)},
          {rt::Vec3(-kHalfArea - t * 0.5f, h * 0.5f, 0), rt::Vec3(t, h, span)},
          {rt::Vec3(0, h * 0.5f, kHalfArea + t * 0.5f), rt::Vec3(span, h, t)},
          {rt::Vec3(0, h * 0.5f, -kHalfArea - t * 0.5f), rt::Vec3(span, h, t)}};
}

// --- through the runtime ---------------------------------------------------------------------

struct RuntimeHeap {
  rt::testing::EngineFixture f;

  explicit RuntimeHeap(int settleSteps = kSettleSteps) {
    rt::Engine& e = f.engine();
    for (const WallPlan& w : Walls()) {
      rt::GameObject& o = e.CreateObject("wall");
      o.SetPosition(w.position);
      o.AddComponent<rt::BoxCollider>().size = w.size;
      auto& mesh = o.AddComponent<rt::MeshRenderer>();
      mesh.size = w.size;
    }
    rt::GameObject& cam = e.CreateObject("camera");
    cam.SetPosition(rt::Vec3(0, 14, 9));
    cam.SetRotation(rt::EulerDegrees(rt::Vec3(-55, 0, 0)));
    cam.AddComponent<rt::Camera>();
    const std::vector<rt::Vec3> hull = HullPoints();
    int n = 0;
    for (const ItemPlan& s : HeapPlan()) {
      const std::string name = "item" + std::to_string(n++);
      e.RegisterTemplate(name, [s, hull, name](rt::Engine& en) -> rt::GameObject& {
        rt::GameObject& o = en.CreateObject(name);
        auto& rb = o.AddComponent<rt::Rigidbody>();
        rb.mass = 1.0f;
        rb.drag = 0.1f;
        rb.angularDrag = 0.5f;
        auto& mesh = o.AddComponent<rt::MeshRenderer>();
        switch (s.kind) {
          case Kind::Box: o.AddComponent<rt::BoxCollider>().size = rt::Vec3(0.6f, 0.4f, 0.5f); break;
          case Kind::Sphere: o.AddComponent<rt::SphereCollider>().radius = 0.3f; break;
          case Kind::Capsule: {
            auto& c = o.AddComponent<rt::CapsuleCollider>();
            c.radius = 0.2f;
            c.height = 0.8f;
            break;
          }
          case Kind::Cylinder: {
            auto& c = o.AddComponent<rt::CylinderCollider>();
            c.radius = 0.3f;
            c.height = 0.4f;
            break;
          }
          case Kind::Convex: o.AddComponent<rt::ConvexCollider>().points = hull; break;
        }
        mesh.size = rt::Vec3(0.6f);
        return o;
      });
      e.Instantiate(rt::Template{name}, s.position, s.rotation);
    }
    f.Step(settleSteps, kStep);
  }

};

// The runtime's heap, shaken through the game's own calls: one physics step a call.
struct ShakenRuntimeHeap {
  RuntimeHeap heap{0};
  std::vector<rt::Rigidbody*> bodies = heap.f.engine().FindAll<rt::Rigidbody>();
  int step = 0;
  // The bodies are built now, so the first toss lands as it does in the bare world.
  ShakenRuntimeHeap() { heap.f.engine().physics().SyncTransforms(); }
  void Step() {
    if (step++ % kShakeSteps == 0)
      for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->AddForce(Toss(static_cast<int>(i)), rt::ForceMode::VelocityChange);
    heap.f.engine().physics().Step(kStep);
  }
  [[nodiscard]] int AwakeCount() const {
    int awake = 0;
    for (const rt::Rigidbody* rb : bodies) awake += rb->sleeping() ? 0 : 1;
    return awake;
  }
};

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
  state.counters["awake_bodies"] = static_cast<double>(awakeSteps) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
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
      Add(std::make_unique<btBoxShape>(btVector3(w.size.x, w.size.y, w.size.z) * 0.5f), 0.0f, w.position, rt::Quat(1, 0, 0, 0));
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
