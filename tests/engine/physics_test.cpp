// Physics on Bullet: bodies fall and rest, triggers, raycasts, the ignore switch, continuous
// collision, force modes and moved transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "support/engine_fixture.h"

namespace rt {
namespace {

// These tests drive the real physics backend through the engine: they place static boxes, launch
// bodies at them, step in slices of 0.02 s and check positions, velocities or ray hits. StaticBox
// makes a collider without a Rigidbody, which stays where it is put, and changes its fields after
// it went live. Body builds through a template instead, so mass and shape are set before the body
// enters the world. Most limits are loose on purpose and ask which side of a wall a body ended on,
// not its exact place.
struct PhysicsTest : ::testing::Test {
  testing::EngineFixture f;
  Engine& e = f.engine();

  BoxCollider& StaticBox(const char* name, Vec3 pos, Vec3 size, bool trigger = false) {
    GameObject& o = e.CreateObject(name);
    o.SetPosition(pos);
    auto& c = o.AddComponent<BoxCollider>();
    c.size = size;
    c.isTrigger = trigger;
    return c;
  }

  // A template-built body so its fields are set before it goes live.
  template <class C>
  Rigidbody& Body(Vec3 pos, float mass = 1.0f, Vec3 size = Vec3(0.5f)) {
    // The builder captures this call's parameters by reference, so it is used at once below and
    // registered anew by each call.
    e.RegisterTemplate("body", [&](Engine& en) -> GameObject& {
      GameObject& o = en.CreateObject("body");
      auto& rb = o.AddComponent<Rigidbody>();
      rb.mass = mass;
      rb.angularDrag = 0.05f;
      auto& c = o.AddComponent<C>();
      if constexpr (std::is_same_v<C, BoxCollider>) c.size = size;
      // A sphere reads size.x as its diameter: the default of 0.5 gives a radius of 0.25, so boxes
      // and spheres rest at the same height.
      if constexpr (std::is_same_v<C, SphereCollider>) c.radius = size.x * 0.5f;
      return o;
    });
    return *e.Instantiate(Template{"body"}, pos, Quat(1, 0, 0, 0))->template GetComponent<Rigidbody>();
  }
};

TEST_F(PhysicsTest, BodyFallsAndRestsOnAStaticFloor) {
  StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  Rigidbody& rb = Body<BoxCollider>(Vec3(0, 3, 0));
  // The static floor counts as a body too.
  EXPECT_EQ(e.physics().bodyCount(), 2);
  f.Step(240, 0.02f);
  // The floor's top is at -0.5 + 0.5 = 0, and half of the 0.5 box puts its centre at 0.25.
  EXPECT_NEAR(rb.gameObject().position().y, 0.25f, 0.05f);
  EXPECT_LT(glm::length(rb.velocity()), 0.05f);
}

TEST_F(PhysicsTest, RaycastFindsNearestAndTriggersUnlessExcluded) {
  StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  BoxCollider& trigger = StaticBox("zone", Vec3(0, 1, 0), Vec3(2, 2, 2), true);
  const Ray down{Vec3(0, 10, 0), Vec3(0, -1, 0)};
  auto hit = e.physics().Raycast(down);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &trigger);
  // The zone is centred at 1 and 2 high, so its top is at y = 2, which is 8 below the ray's start.
  EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
  EXPECT_NEAR(hit->distance, 8.0f, 1e-2f);
  // Passing false leaves triggers out, and the ray goes on to the floor behind the zone.
  auto solid = e.physics().Raycast(down, false);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->collider->gameObject().name(), "floor");
  // Far away still counts: the ray has no practical length limit.
  auto far = e.physics().Raycast(Ray{Vec3(0, 5000, 0), Vec3(0, -1, 0)});
  ASSERT_TRUE(far);
  // A ray pointing up meets nothing and returns an empty result.
  EXPECT_FALSE(e.physics().Raycast(Ray{Vec3(0, 10, 0), Vec3(0, 1, 0)}));
}

// Boxes the ray enters only past the nearest hit so far are skipped: the nearest is still found
// whatever order the boxes come in, also for a ray that starts inside one or runs along an axis.
TEST_F(PhysicsTest, RaycastFindsTheNearestOfARowOfBoxesInAnyOrder) {
  for (const float y : {9.0f, 1.0f, 5.0f, 3.0f, 7.0f})
    StaticBox(y == 3.0f ? "near" : "other", Vec3(0, -y, 0), Vec3(1, 1, 1));
  const auto down = e.physics().Raycast(Ray{Vec3(0.2f, 0, 0.1f), Vec3(0, -1, 0)}, false);
  ASSERT_TRUE(down);
  EXPECT_NEAR(down->distance, 0.5f, 1e-3f);  // starts above the box at y -1
  const auto slanted = e.physics().Raycast(Ray{Vec3(3, -3, 0), Vec3(-1, 0, 0)}, false);
  ASSERT_TRUE(slanted);
  EXPECT_EQ(slanted->collider->gameObject().name(), "near");
  EXPECT_NEAR(slanted->distance, 2.5f, 1e-3f);
  const auto inside = e.physics().Raycast(Ray{Vec3(0, -5, 0), Vec3(0, -1, 0.3f)}, false);
  ASSERT_TRUE(inside);
  EXPECT_LT(inside->point.y, -6.4f);  // out of the box it starts in, into the next one below
}

TEST_F(PhysicsTest, TriggerHasNoContactResponse) {
  // The zone fills y from 0 to 2, straight in the sphere's path. Were it solid, the sphere would
  // stop near 2.25.
  StaticBox("zone", Vec3(0, 1, 0), Vec3(4, 2, 4), true);
  StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  Rigidbody& rb = Body<SphereCollider>(Vec3(0, 4, 0));
  f.Step(150, 0.02f);
  EXPECT_NEAR(rb.gameObject().position().y, 0.25f, 0.05f);  // fell through the zone onto the floor
}

TEST_F(PhysicsTest, IgnoreSwitchLetsABodyPassAndSwitchingBackStopsTheNext) {
  // Without gravity the bodies fly level at the wall, as there is no floor to carry them.
  e.physics().SetGravity(Vec3(0));
  BoxCollider& wall = StaticBox("wall", Vec3(0, 0, 0), Vec3(0.3f, 4, 4));
  Rigidbody& first = Body<BoxCollider>(Vec3(-2, 0, 0));
  auto* firstCollider = first.GetComponent<Collider>();
  // Let it come to touch the wall first: the cached contact must not keep holding it.
  first.SetVelocity(Vec3(3, 0, 0));
  f.Step(60, 0.02f);
  // The near face is at x = -0.15 and half the box is 0.25, so it is stopped at about -0.4.
  EXPECT_LT(first.gameObject().position().x, 0.0f);
  e.physics().IgnoreCollision(*firstCollider, wall, true);
  // The wall took its speed, so it is pushed again. Undamped, 3 units/s over 1.2 s covers 3.6
  // units, plenty to get from the wall to beyond x = 1.
  first.SetVelocity(Vec3(3, 0, 0));
  f.Step(60, 0.02f);
  EXPECT_GT(first.gameObject().position().x, 1.0f);
  e.physics().IgnoreCollision(*firstCollider, wall, false);
  // This body was not part of the ignored pair, so it also shows that the switch did not open the
  // wall to others.
  Rigidbody& second = Body<BoxCollider>(Vec3(-2, 0, 0));
  second.SetVelocity(Vec3(3, 0, 0));
  f.Step(60, 0.02f);
  EXPECT_LT(second.gameObject().position().x, 0.0f);
  // And the first one, sent back, hits the wall from the other side again.
  first.SetVelocity(Vec3(-3, 0, 0));
  f.Step(60, 0.02f);
  EXPECT_GT(first.gameObject().position().x, 0.0f);
}

// The switch is a set per pair: asking twice is the same as asking once, and one "stop"
// restores contacts whatever came before.
TEST_F(PhysicsTest, IgnoringTwiceThenStoppingOnceRestoresContacts) {
  e.physics().SetGravity(Vec3(0));
  BoxCollider& wall = StaticBox("wall", Vec3(0, 0, 0), Vec3(0.3f, 4, 4));
  Rigidbody& body = Body<BoxCollider>(Vec3(-2, 0, 0));
  auto* collider = body.GetComponent<Collider>();
  e.physics().IgnoreCollision(*collider, wall, true);
  e.physics().IgnoreCollision(*collider, wall, true);
  e.physics().IgnoreCollision(*collider, wall, false);
  // Undamped, this push would carry the body from -2 to about 1.6, so a missing contact would show
  // as a positive x.
  body.SetVelocity(Vec3(3, 0, 0));
  f.Step(60, 0.02f);
  EXPECT_LT(body.gameObject().position().x, 0.0f) << "the body passed through the wall";
  // Stopping when nothing is ignored changes nothing either; ignoring still works afterwards.
  e.physics().IgnoreCollision(*collider, wall, false);
  e.physics().IgnoreCollision(*collider, wall, true);
  body.SetVelocity(Vec3(3, 0, 0));
  f.Step(60, 0.02f);
  EXPECT_GT(body.gameObject().position().x, 1.0f);
}

TEST_F(PhysicsTest, IgnoringTheFloorUnderARestingBodyLetsItFall) {
  BoxCollider& floor = StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  Rigidbody& rb = Body<BoxCollider>(Vec3(0, 0.25f, 0));
  // The body must really be asleep first. A sleeping body is not simulated, so ignoring the floor
  // has to wake it or it would hang in the air.
  ASSERT_TRUE(f.RunUntil([&] { return rb.sleeping(); }, 1000, 0.02f));
  e.physics().IgnoreCollision(*rb.GetComponent<Collider>(), floor, true);
  // Half a second of free fall at 9.81 is about 1.2 units, which takes the body from 0.25 to near
  // -1.
  f.Step(25, 0.02f);
  EXPECT_LT(rb.gameObject().position().y, -0.5f);
}

TEST_F(PhysicsTest, IgnoreSwitchOnAHiddenColliderThenDestroyIsSafe) {
  BoxCollider& wall = StaticBox("wall", Vec3(0), Vec3(1));
  GameObject& hidden = e.CreateObject("hidden");
  hidden.SetActive(false);
  auto& c = hidden.AddComponent<SphereCollider>();  // not awoken: the object is hidden
  // The collider has not entered the world yet, so the pair is recorded for something without a
  // body. Destroying the object must then leave no trace of it behind.
  e.physics().IgnoreCollision(c, wall, true);
  e.Destroy(hidden);
  f.Step(3, 0.02f);
  // The wall alone is left, and the ray below checks that the world can still be queried.
  EXPECT_EQ(e.physics().bodyCount(), 1);
  EXPECT_TRUE(e.physics().Raycast(Ray{Vec3(0, 5, 0), Vec3(0, -1, 0)}));
}

TEST_F(PhysicsTest, FastBodiesNeverTunnelThroughAWall) {
  e.physics().SetGravity(Vec3(0));
  StaticBox("wall", Vec3(0, 0, 0), Vec3(0.2f, 20, 20));
  // At this speed a body moves 0.42 units in one step, more than twice the wall's thickness, so
  // looking at end positions alone could miss the crossing.
  const float speed = 21.0f;
  for (float angle : {0.0f, 20.0f, 45.0f, 70.0f}) {
    for (int shape = 0; shape < 2; ++shape) {
      const float a = glm::radians(angle);
      // The sideways part is split over y and z, so the vector is not of unit length and is
      // normalised below. At 45 degrees that leaves about 17 units/s towards the wall.
      const Vec3 dir(std::cos(a), std::sin(a) * 0.5f, std::sin(a) * 0.5f);
      Rigidbody& rb = shape == 0 ? Body<SphereCollider>(Vec3(-3, 0, 0), 1.0f, Vec3(0.3f))
                                 : Body<BoxCollider>(Vec3(-3, 0, 0), 1.0f, Vec3(0.25f, 0.25f, 0.25f));
      rb.SetVelocity(glm::normalize(dir) * speed);
      f.Step(50, 0.02f);
      EXPECT_LT(rb.gameObject().position().x, 0.0f) << "angle " << angle << " shape " << shape;
      // Each body is removed, and a frame run to make that final, so the next one does not hit it.
      e.Destroy(rb.gameObject());
      f.Step();
    }
  }
}

// Drives its body towards a point every physics step, as a held item follows the pointer.
struct Chaser : Component {
  Vec3 velocity{0.0f};
  // Writing the velocity before each step undoes whatever the last contact did to it. The wall has
  // to hold against a body that does not slow down.
  void FixedUpdate() override { GetComponent<Rigidbody>()->SetVelocity(velocity); }
};

TEST_F(PhysicsTest, BodiesDrivenIntoAWallEveryStepStayOnTheirSide) {
  e.physics().SetGravity(Vec3(0));
  StaticBox("wall", Vec3(0, 0, 0), Vec3(0.3f, 100, 100));  // too big to slide off
  for (int kind = 0; kind < 5; ++kind) {
    for (float angle : {0.0f, 35.0f, 60.0f}) {
      e.RegisterTemplate("driven", [kind](Engine& en) -> GameObject& {
        GameObject& o = en.CreateObject("driven");
        o.AddComponent<Rigidbody>();
        switch (kind) {
          case 0: o.AddComponent<BoxCollider>().size = Vec3(0.5f, 0.3f, 0.4f); break;
          case 1: o.AddComponent<SphereCollider>().radius = 0.25f; break;
          case 2: {
            auto& c = o.AddComponent<CapsuleCollider>();
            c.radius = 0.15f;
            c.height = 0.6f;
            break;
          }
          case 3: {
            auto& c = o.AddComponent<CylinderCollider>();
            c.radius = 0.25f;
            c.height = 0.3f;
            break;
          }
          default:
            o.AddComponent<ConvexCollider>().points = {Vec3(0.25f, 0, 0),  Vec3(-0.25f, 0, 0), Vec3(0, 0.25f, 0),
                                                       Vec3(0, -0.25f, 0), Vec3(0, 0, 0.25f),  Vec3(0, 0, -0.25f)};
        }
        return o;
      });
      GameObject* o = e.Instantiate(Template{"driven"}, Vec3(-2, 0, 0), EulerDegrees(Vec3(10, 25, 40)));
      const float a = glm::radians(angle);
      o->AddComponent<Chaser>().velocity = Vec3(std::cos(a), std::sin(a), 0.0f) * 21.0f;
      f.Step(60, 0.02f);
      EXPECT_LT(o->position().x, 0.0f) << "kind " << kind << " angle " << angle;
      e.Destroy(*o);
      f.Step();
    }
  }
}

// The push comes from FixedUpdate so that it falls just before a physics step. The flag keeps
// later steps free of new force, which would hide an old one that was not cleared.
struct ForceOnce : Component {
  bool pushed = false;
  void FixedUpdate() override {
    if (pushed) return;
    pushed = true;
    GetComponent<Rigidbody>()->AddForce(Vec3(100, 0, 0));
  }
};

TEST_F(PhysicsTest, ForceActsForOneStepOnly) {
  e.physics().SetGravity(Vec3(0));
  Rigidbody& rb = Body<SphereCollider>(Vec3(0), 2.0f);
  rb.angularDrag = 0.0f;
  rb.gameObject().AddComponent<ForceOnce>();
  f.Step(1, 0.02f);
  // 100 N on 2 kg for 0.02 s: 1 unit/s.
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-3f);
  f.Step(5, 0.02f);
  // Five more steps leave the speed unchanged, so the force was dropped after the step it was
  // meant for.
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-3f);
  rb.AddForce(Vec3(0, 4, 0), ForceMode::VelocityChange);
  // This mode ignores mass, and the new velocity can be read at once without a step.
  EXPECT_NEAR(rb.velocity().y, 4.0f, 1e-4f);
  rb.AddForce(Vec3(0, 0, 2), ForceMode::Impulse);
  // An impulse is divided by mass: 2 on 2 kg adds 1 unit/s.
  EXPECT_NEAR(rb.velocity().z, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, DragDividesTheVelocityByOnePlusDragTimesTheStepEachStep) {
  e.physics().SetGravity(Vec3(0));
  Rigidbody& rb = Body<SphereCollider>(Vec3(0));
  rb.drag = 2.0f;
  rb.SetVelocity(Vec3(10, 0, 0));
  f.Step(1, 0.02f);
  EXPECT_NEAR(rb.velocity().x, 10.0f / (1.0f + 2.0f * 0.02f), 1e-3f);
}

TEST_F(PhysicsTest, GravitySwitchAndSleepWake) {
  StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  Rigidbody& rb = Body<BoxCollider>(Vec3(0, 0.25f, 0));
  ASSERT_TRUE(f.RunUntil([&] { return rb.sleeping(); }, 1000, 0.02f));
  rb.SetUseGravity(false);
  EXPECT_FALSE(rb.useGravity());
  rb.SetVelocity(Vec3(0, 1, 0));
  // Setting a velocity has to wake the body, or it would keep the value and not move.
  EXPECT_FALSE(rb.sleeping());
  f.Step(50, 0.02f);
  // One second at 1 unit/s lifts it from 0.25 to about 1.25.
  EXPECT_GT(rb.gameObject().position().y, 1.0f);  // no gravity pulls it back
  rb.SetUseGravity(true);
  f.Step(150, 0.02f);
  EXPECT_NEAR(rb.gameObject().position().y, 0.25f, 0.05f);
}

// A follower goes only where its velocity and its transform put it: a body placed half inside
// it stays there (neither pushes the other), gravity does not pull it, rays still find it, and
// once it is a plain body again it falls.
TEST_F(PhysicsTest, AFollowerIsMovedOnlyByItsVelocityAndTransform) {
  StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  Rigidbody& follower = Body<BoxCollider>(Vec3(0, 2.0f, 0), 1.0f, Vec3(1.0f));
  follower.SetFollower(true);
  Rigidbody& plain = Body<BoxCollider>(Vec3(0.5f, 0.5f, 0), 1.0f, Vec3(1.0f));
  f.Step(1, 0.02f);
  follower.gameObject().SetPosition(Vec3(0, 0.5f, 0));  // half inside the plain body
  f.Step(50, 0.02f);
  EXPECT_NEAR(glm::distance(follower.gameObject().position(), Vec3(0, 0.5f, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(plain.gameObject().position(), Vec3(0.5f, 0.5f, 0)), 0.0f, 0.02f);
  follower.gameObject().SetPosition(Vec3(-3, 2, 0));
  follower.SetVelocity(Vec3(1, 0, 0));
  f.Step(50, 0.02f);  // one second at 1 m/s, and no fall
  EXPECT_NEAR(glm::distance(follower.gameObject().position(), Vec3(-2, 2, 0)), 0.0f, 0.02f);
  const auto hit = e.physics().Raycast(Ray{Vec3(-2, 10, 0), Vec3(0, -1, 0)}, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, follower.GetComponent<Collider>());
  follower.SetFollower(false);
  ASSERT_TRUE(f.RunUntil([&] { return follower.sleeping(); }, 1000, 0.02f));
  EXPECT_NEAR(follower.gameObject().position().y, 0.5f, 0.05f);  // fell onto the floor
}

TEST_F(PhysicsTest, WritingTheTransformMovesTheBody) {
  StaticBox("floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  Rigidbody& rb = Body<BoxCollider>(Vec3(0, 0.25f, 0));
  ASSERT_TRUE(f.RunUntil([&] { return rb.sleeping(); }, 1000, 0.02f));
  rb.gameObject().SetPosition(Vec3(5, 3, 0));  // a sleeping body too
  // No step lies between the move and the ray, so a written transform must reach the physics world
  // before the query is answered.
  auto hit = e.physics().Raycast(Ray{Vec3(5, 10, 0), Vec3(0, -1, 0)});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject().name(), "body");
  f.Step(150, 0.02f);
  EXPECT_NEAR(rb.gameObject().position().x, 5.0f, 0.05f);
  EXPECT_NEAR(rb.gameObject().position().y, 0.25f, 0.05f);
  // Moving a parent moves a static child collider.
  GameObject& holder = e.CreateObject("holder");
  GameObject& plate = e.CreateObject("plate", &holder);
  plate.AddComponent<BoxCollider>().size = Vec3(1, 0.1f, 1);
  // The plate's own local position does not change here; its collider has to follow the holder's
  // world position.
  holder.SetPosition(Vec3(-5, 2, 0));
  auto plateHit = e.physics().Raycast(Ray{Vec3(-5, 10, 0), Vec3(0, -1, 0)});
  ASSERT_TRUE(plateHit);
  EXPECT_EQ(plateHit->collider->gameObject().name(), "plate");
}

TEST_F(PhysicsTest, ScaleResizesTheShapeAndHiddenObjectsLeaveTheWorld) {
  BoxCollider& box = StaticBox("box", Vec3(0), Vec3(1));
  box.gameObject().SetLocalScale(Vec3(4.0f));
  auto hit = e.physics().Raycast(Ray{Vec3(0, 10, 0), Vec3(0, -1, 0)});
  ASSERT_TRUE(hit);
  // A unit box scaled by 4 reaches 2 above its centre.
  EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
  box.gameObject().SetActive(false);
  // Hiding takes the collider out of queries at once, without a step, and showing it puts it back
  // the same way.
  EXPECT_FALSE(e.physics().Raycast(Ray{Vec3(0, 10, 0), Vec3(0, -1, 0)}));
  box.gameObject().SetActive(true);
  EXPECT_TRUE(e.physics().Raycast(Ray{Vec3(0, 10, 0), Vec3(0, -1, 0)}));
  e.Destroy(box.gameObject());
  f.Step();
  EXPECT_EQ(e.physics().bodyCount(), 0);
}

TEST_F(PhysicsTest, CompoundBodyReportsTheColliderHit) {
  GameObject& o = e.CreateObject("compound");
  o.SetActive(false);  // fields first, then live
  auto& a = o.AddComponent<BoxCollider>();
  a.center = Vec3(-2, 0, 0);
  auto& b = o.AddComponent<SphereCollider>();
  b.center = Vec3(2, 0, 0);
  o.SetActive(true);
  // Both colliders sit on one object, so the object alone could not tell the hits apart. The
  // result has to name the collider whose shape was struck.
  auto hitA = e.physics().Raycast(Ray{Vec3(-2, 10, 0), Vec3(0, -1, 0)});
  auto hitB = e.physics().Raycast(Ray{Vec3(2, 10, 0), Vec3(0, -1, 0)});
  ASSERT_TRUE(hitA && hitB);
  EXPECT_EQ(hitA->collider, &a);
  EXPECT_EQ(hitB->collider, &b);
}

}  // namespace
}  // namespace rt
