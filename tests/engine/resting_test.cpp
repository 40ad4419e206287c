// Resting bodies: a settled body standing on the stage or on resting bodies rests while the
// bodies around it still move, and wakes, with what stands on it, whenever that could matter.
#include <gtest/gtest.h>

#include <string>

#include "engine/bullet_physics.h"
#include "support/engine_fixture.h"

namespace rt {
namespace {

constexpr float kStep = 0.02f;

struct RestingTest : ::testing::Test {
  testing::EngineFixture f;
  Engine& e = f.engine();

  RestingTest() {
    GameObject& floor = e.CreateObject("floor");
    floor.SetPosition(Vec3(0, -0.5f, 0));
    floor.AddComponent<BoxCollider>().size = Vec3(20, 1, 20);
  }

  Rigidbody& Box(const char* name, Vec3 pos, Vec3 size) {
    e.RegisterTemplate(name, [name, size](Engine& en) -> GameObject& {
      GameObject& o = en.CreateObject(name);
      auto& rb = o.AddComponent<Rigidbody>();
      rb.angularDrag = 0.5f;
      o.AddComponent<BoxCollider>().size = size;
      return o;
    });
    return *e.Instantiate(Template{name}, pos, Quat(1, 0, 0, 0))->GetComponent<Rigidbody>();
  }

  [[nodiscard]] bool Resting(const Rigidbody& rb) {
    return static_cast<BulletPhysics&>(e.physics()).Resting(rb.body());
  }

  // Two slabs stacked on the floor and a block on top kept spinning in place, so the three
  // stay one awake island the whole time: only resting lets the slabs stop.
  struct Stack {
    Rigidbody* bottom;
    Rigidbody* middle;
    Rigidbody* top;
  };
  Stack SpinningStack() {
    Stack s{&Box("bottom", Vec3(0, 0.2f, 0), Vec3(1.2f, 0.4f, 1.2f)),
            &Box("middle", Vec3(0, 0.62f, 0), Vec3(1.2f, 0.4f, 1.2f)),
            &Box("top", Vec3(0, 1.04f, 0), Vec3(0.4f, 0.4f, 0.4f))};
    for (int i = 0; i < 100; ++i) Spin(s);
    return s;
  }
  void Spin(const Stack& s) {
    s.top->SetAngularVelocity(Vec3(0, 3.0f, 0));
    f.Step(1, kStep);
  }
};

TEST_F(RestingTest, SettledBodiesUnderAMovingOneRestWhileItKeepsMoving) {
  const Stack s = SpinningStack();
  EXPECT_TRUE(Resting(*s.bottom));
  EXPECT_TRUE(Resting(*s.middle));
  EXPECT_FALSE(s.top->sleeping());
  EXPECT_TRUE(s.bottom->sleeping());  // a resting body counts as asleep
  EXPECT_NEAR(s.middle->gameObject().position().y, 0.6f, 0.03f);
}

// Whatever happens to the body under it, the slab above falls onto the floor: nothing is left
// resting in the air.
struct Removal {
  const char* what;
  void (*act)(Engine&, Rigidbody&);
};
const Removal kRemovals[] = {
    {"Destroyed", [](Engine& en, Rigidbody& rb) { en.Destroy(rb.gameObject()); }},
    {"Deactivated", [](Engine&, Rigidbody& rb) { rb.gameObject().SetActive(false); }},
    {"MovedAway", [](Engine&, Rigidbody& rb) { rb.gameObject().SetPosition(Vec3(6, 0.2f, 0)); }},
    {"PulledAway", [](Engine&, Rigidbody& rb) { rb.SetVelocity(Vec3(8, 0, 0)); }},
};

struct RestingUnderTest : RestingTest, ::testing::WithParamInterface<Removal> {};

TEST_P(RestingUnderTest, WhatStoodOnABodyThatGoesOrMovesFalls) {
  const Stack s = SpinningStack();
  ASSERT_TRUE(Resting(*s.middle));
  GetParam().act(e, *s.bottom);
  for (int i = 0; i < 100; ++i) Spin(s);
  EXPECT_NEAR(s.middle->gameObject().position().y, 0.2f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Removals, RestingUnderTest, ::testing::ValuesIn(kRemovals),
                         [](const ::testing::TestParamInfo<Removal>& info) { return std::string(info.param.what); });

TEST_F(RestingTest, AHitWakesARestingBodyAndATouchDoesNot) {
  const Stack s = SpinningStack();
  ASSERT_TRUE(Resting(*s.bottom));
  const Vec3 before = s.bottom->gameObject().position();
  // A slow block laid against its side meets it as a wall: the slab stays at rest.
  Rigidbody& slow = Box("slow", Vec3(-0.81f, 0.2f, 0), Vec3(0.4f, 0.4f, 0.4f));
  for (int i = 0; i < 10; ++i) {
    slow.SetVelocity(Vec3(0.3f, 0, 0));
    Spin(s);
  }
  EXPECT_TRUE(Resting(*s.bottom));
  // A fast one knocks it.
  Rigidbody& fast = Box("fast", Vec3(0, 0.2f, 2.0f), Vec3(0.4f, 0.4f, 0.4f));
  fast.SetVelocity(Vec3(0, 0, -12.0f));
  for (int i = 0; i < 20; ++i) Spin(s);
  EXPECT_GT(glm::length(s.bottom->gameObject().position() - before), 0.02f);
}

TEST_F(RestingTest, ABodySpinningInPlaceDoesNotRest) {
  e.RegisterTemplate("ball", [](Engine& en) -> GameObject& {
    GameObject& o = en.CreateObject("ball");
    auto& rb = o.AddComponent<Rigidbody>();
    rb.angularDrag = 0.05f;
    o.AddComponent<SphereCollider>().radius = 0.3f;
    return o;
  });
  Rigidbody& ball = *e.Instantiate(Template{"ball"}, Vec3(0, 0.3f, 0), Quat(1, 0, 0, 0))->GetComponent<Rigidbody>();
  f.Step(30, kStep);
  ball.SetAngularVelocity(Vec3(0, 4.0f, 0));  // a top: it stays where it is, yet turns
  for (int i = 0; i < 40; ++i) {
    f.Step(1, kStep);
    ASSERT_FALSE(Resting(ball)) << "step " << i;
  }
}

TEST_F(RestingTest, ABodyRestsOnlyOnTheStageOrOnRestingBodies) {
  // A slab on a slab that is kept sliding never rests, however still it stands on it.
  Rigidbody& carrier = Box("carrier", Vec3(0, 0.2f, 0), Vec3(3.0f, 0.4f, 3.0f));
  Rigidbody& rider = Box("rider", Vec3(0, 0.62f, 0), Vec3(0.6f, 0.4f, 0.6f));
  for (int i = 0; i < 100; ++i) {
    carrier.SetVelocity(Vec3(0.2f, 0, 0));
    f.Step(1, kStep);
    ASSERT_FALSE(Resting(rider)) << "step " << i;
  }
}

// A fast body leaves contacts made ahead for its sweep among the world's contacts until the
// next step; taking the floor away and then the body right after must read none of them.
TEST_F(RestingTest, BodiesGoneRightAfterAFastLandingLeaveNoContactBehind) {
  GameObject& pad = e.CreateObject("pad");
  pad.SetPosition(Vec3(0, 0.1f, 0));
  pad.AddComponent<BoxCollider>().size = Vec3(2, 0.2f, 2);
  Rigidbody& fast = Box("fast", Vec3(0, 1.0f, 0), Vec3(0.3f, 0.3f, 0.3f));
  f.Step(1, kStep);
  fast.SetVelocity(Vec3(0, -40.0f, 0));
  f.Step(1, kStep);
  e.Destroy(pad);
  f.Step(1, 0.0f);  // the destruction lands, no physics step between
  e.Destroy(fast.gameObject());
  f.Step(5, kStep);
  EXPECT_EQ(e.physics().bodyCount(), 1);  // the floor alone
}

TEST_F(RestingTest, AWorldAsleepStillAnswersTheGame) {
  Rigidbody& box = Box("box", Vec3(0, 0.2f, 0), Vec3(0.4f, 0.4f, 0.4f));
  f.Step(150, kStep);
  ASSERT_TRUE(box.sleeping());
  box.SetVelocity(Vec3(0, 5, 0));
  f.Step(10, kStep);
  EXPECT_GT(box.gameObject().position().y, 0.5f);
}

}  // namespace
}  // namespace rt
