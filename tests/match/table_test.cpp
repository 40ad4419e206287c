// Picking items up with the pointer, dragging them to the table and matching pairs there, with
// real physics and the real pointer path.
#include <algorithm>

#include "match/escape_net.h"
#include "match_fixture.h"
#include "platform/graphics.h"

namespace quorbit::testing {
namespace {

class TableTest : public MatchTest {
 protected:
  void SetUp() override { LoadSettledLevel(0, 4.0f); }

  Object& AnyItem() {
    Object* o = VisibleItem();
    EXPECT_NE(o, nullptr);
    return *o;
  }
  Object& PartnerOf(Object& a) {
    for (Object* o : ItemsWithId(a.id))
      if (o != &a) return *o;
    ADD_FAILURE() << "no partner";
    return a;
  }
  Object& OtherItem(const Object& a) {
    Object* o = VisibleItem([&](const Object& c) { return c.id != a.id; });
    EXPECT_NE(o, nullptr);
    return *o;
  }
  /// Puts `item` into the first slot through the pointer and waits for it to settle there.
  void PutInFirstSlot(Object& item) {
    ASSERT_TRUE(PlaceByPointer(item));
    ASSERT_EQ(side().object1.get(), &item);
    WaitForArrival(item, 0);
  }
  /// Makes the partner visible for the pointer by lifting it onto the heap's surface.
  void Expose(Object& item) {
    rt::Vec2 p;
    if (PressPointOf(item, p)) return;
    item.gameObject().SetPosition({0.0f, 2.0f, -3.5f});
    StepSeconds(1.5f);
  }
  rt::GameObject& FreeSlotMarker() { return *side().table->child(2); }
};

TEST_F(TableTest, ADraggedItemFliesToThePointerAndTakesTheFirstSlot) {
  Object& a = AnyItem();
  engine().audio().ClearPlays();
  ASSERT_TRUE(Grab(a));
  EXPECT_EQ(PlaysOf("ClickRight"), 1);
  EXPECT_FALSE(a.rigidbody->useGravity());
  EXPECT_EQ(a.player.get(), &side());
  EXPECT_FALSE(gm().wallCanOpen->activeSelf());

  // Far from the pointer's point it flies straight there at 21 units per second (looked at a
  // frame after the step in which it pushes off the items it was lifted from).
  MoveTo(TablePoint());
  Step(3);
  EXPECT_NEAR(glm::length(a.rigidbody->velocity()), 21.0f, 0.5f);
  DragTo(a, TablePoint());
  EXPECT_LT(glm::length(a.gameObject().position() - a.posMouseWorld), 0.3f);

  engine().audio().ClearPlays();
  ReleaseAt(TablePoint());
  EXPECT_EQ(side().object1.get(), &a);
  EXPECT_EQ(PlaysOf("ClickRight"), 1);
  EXPECT_FALSE(FreeSlotMarker().activeSelf());

  StepSeconds(0.8f);
  EXPECT_LT(glm::length(a.gameObject().position() - side().SlotAnchor(0)->position()), 0.02f);
  EXPECT_LT(rt::AngleDegrees(a.gameObject().rotation(), rt::EulerDegrees(a.eulerAngleTable)), 1.0f);
  EXPECT_NEAR(a.gameObject().localScale().x, 0.85f * a.firstScale.x, 0.01f);
  EXPECT_FALSE(a.rigidbody->useGravity());
}

TEST_F(TableTest, AnEqualItemCompletesThePair) {
  Object& a = AnyItem();
  const int id = a.id;
  Object& b = PartnerOf(a);
  PutInFirstSlot(a);
  Expose(b);
  ASSERT_TRUE(Grab(b));
  DragTo(b, TablePoint());
  engine().audio().ClearPlays();
  ReleaseAt(TablePoint());
  ASSERT_EQ(side().object2.get(), &b);
  EXPECT_EQ(PlaysOf("ClickRight"), 1);

  // Arrival after 0.75 s: the win sound and an effect at each anchor.
  const double released = engine().time().time;
  ASSERT_TRUE(RunUntil([&] { return PlaysOf("Win") == 1; }, 120));
  EXPECT_NEAR(engine().time().time - released, 0.76, 0.04);
  std::vector<rt::ParticleBurst*> bursts = engine().FindAll<rt::ParticleBurst>();
  ASSERT_EQ(bursts.size(), 2u);
  for (int slot = 0; slot < 2; ++slot)
    EXPECT_LT(
        glm::length(bursts[static_cast<size_t>(slot)]->gameObject().position() - side().SlotAnchor(slot)->position()),
        0.01f);
  EXPECT_TRUE(side().listIDDestroy.empty());

  // 0.06 s later both are gone and the pair counts.
  const double arrived = engine().time().time;
  rt::Ref<Object> refA(&a), refB(&b);
  ASSERT_TRUE(RunUntil([&] { return !refA && !refB; }, 30));
  EXPECT_NEAR(engine().time().time - arrived, 0.06, 0.035);
  EXPECT_EQ(side().listIDDestroy, std::vector<int32_t>{id});
  EXPECT_EQ(side().score, 1);
  EXPECT_TRUE(FreeSlotMarker().activeSelf());
  EXPECT_TRUE(side().isStartHint);
  EXPECT_FALSE(side().object1);
  EXPECT_FALSE(side().object2);
  EXPECT_EQ(ItemsWithId(id).size(), 0u);
}

TEST_F(TableTest, ADifferentItemIsRefusedAndReturnsOverWallZeroLater) {
  Object& a = AnyItem();
  PutInFirstSlot(a);
  Object& c = OtherItem(a);
  ASSERT_TRUE(Grab(c));
  DragTo(c, TablePoint());
  engine().audio().ClearPlays();
  ReleaseAt(TablePoint());
  EXPECT_EQ(PlaysOf("ClickWrong"), 1);
  EXPECT_EQ(side().object1.get(), &a);
  EXPECT_FALSE(side().object2);
  EXPECT_FALSE(c.player);
  EXPECT_TRUE(c.rigidbody->useGravity());
  EXPECT_EQ(c.rigidbody->velocity().y, 0.0f);
  // The returning wall stands for 0.3 s.
  EXPECT_TRUE(gm().wallCanOpen->activeSelf());
  StepSeconds(0.25f);
  EXPECT_TRUE(gm().wallCanOpen->activeSelf());
  StepSeconds(0.1f);
  EXPECT_FALSE(gm().wallCanOpen->activeSelf());
  // It lands on the ramp and slides back into the heap.
  ASSERT_TRUE(RunUntil([&] { return c.gameObject().position().z < 3.5f; }, 600));
  StepSeconds(2.0f);
  EXPECT_LT(c.gameObject().position().z, 3.5f + 0.5f * c.gameObject().position().y);
  EXPECT_EQ(side().object1.get(), &a);
}

TEST_F(TableTest, PressingTheFirstSlotItemFreesTheSlotAndItGrowsBack) {
  Object& a = AnyItem();
  PutInFirstSlot(a);
  EXPECT_NEAR(a.gameObject().localScale().x, 0.85f * a.firstScale.x, 0.01f);
  ASSERT_TRUE(Grab(a));
  EXPECT_FALSE(side().object1);
  EXPECT_TRUE(FreeSlotMarker().activeSelf());
  StepSeconds(0.6f);
  EXPECT_NEAR(a.gameObject().localScale().x, a.firstScale.x, 0.005f);
  // Nothing pulls it back to the slot while it is held.
  DragTo(a, HeapPoint());
  EXPECT_GT(glm::length(a.gameObject().position() - side().SlotAnchor(0)->position()), 2.0f);
}

TEST_F(TableTest, AReleaseSoonAfterThePressKeepsTheSizeReachedSoFar) {
  Object& a = AnyItem();
  PutInFirstSlot(a);
  ASSERT_TRUE(Grab(a));
  Step(6);  // 0.1 s
  ReleaseAt(HeapPoint());
  const float reached = a.gameObject().localScale().x;
  EXPECT_GT(reached, 0.85f * a.firstScale.x + 0.005f);
  EXPECT_LT(reached, a.firstScale.x - 0.005f);
  StepSeconds(0.6f);
  EXPECT_FLOAT_EQ(a.gameObject().localScale().x, reached);
}

TEST_F(TableTest, AReleaseAwayFromTheTableDropsTheItem) {
  Object& a = AnyItem();
  ASSERT_TRUE(Grab(a));
  DragTo(a, HeapPoint());
  ReleaseAt(HeapPoint());
  EXPECT_FALSE(a.isHandle);
  EXPECT_TRUE(a.rigidbody->useGravity());
  EXPECT_EQ(a.rigidbody->velocity().y, 0.0f);
  EXPECT_FALSE(a.player);
  EXPECT_FALSE(side().object1);
  EXPECT_TRUE(gm().wallCanOpen->activeSelf());
  StepSeconds(2.5f);
  EXPECT_LT(a.gameObject().position().y, 2.0f);  // back down on the heap
}

TEST_F(TableTest, AReleaseWhileThePairCompletesLeavesTheItemHanging) {
  Object& a = AnyItem();
  Object& b = PartnerOf(a);
  PutInFirstSlot(a);
  Expose(b);
  ASSERT_TRUE(PlaceByPointer(b));
  ASSERT_EQ(side().object2.get(), &b);
  Object& c = OtherItem(a);
  ASSERT_TRUE(Grab(c));
  MoveTo(TablePoint());
  Step(10);
  ReleaseAt(TablePoint());
  const rt::Vec3 hung = c.gameObject().position();
  EXPECT_FALSE(c.rigidbody->useGravity());
  EXPECT_EQ(c.player.get(), &side());
  StepSeconds(1.0f);
  EXPECT_FALSE(c.rigidbody->useGravity());
  EXPECT_LT(glm::length(c.gameObject().position() - hung), 1.0f);  // drifts at most, never falls
  EXPECT_FALSE(side().object1);  // the pair is gone; the hanging item did not take a slot
  EXPECT_EQ(side().listIDDestroy.size(), 1u);
}

// A hanging item stays where a press reaches it: items knocking it only nudge it, and one that
// ends out of reach all the same (too high, over the camera) is poured again and can be played.
TEST_F(TableTest, AHangingItemStaysWithinReachAndComesBackWhenItLeavesIt) {
  Object& a = AnyItem();
  Object& b = PartnerOf(a);
  PutInFirstSlot(a);
  Expose(b);
  ASSERT_TRUE(PlaceByPointer(b));
  Object& c = OtherItem(a);
  ASSERT_TRUE(Grab(c));
  MoveTo(TablePoint());
  Step(10);
  ReleaseAt(TablePoint());
  ASSERT_TRUE(c.Hanging());
  const rt::Vec3 hung = c.gameObject().position();
  c.rigidbody->SetVelocity({0.0f, 6.0f, -3.0f});  // knocked hard
  StepSeconds(2.0f);
  ASSERT_TRUE(c.Hanging());
  EXPECT_LT(glm::length(c.gameObject().position() - hung), 0.5f);
  rt::Vec2 reach;
  EXPECT_TRUE(PressPointOf(c, reach));

  // Where a stranded item of the ladder ended: high up beside the camera, out of view.
  c.gameObject().SetPosition({2.25f, 21.1f, 2.17f});
  StepSeconds(0.9f);
  EXPECT_TRUE(c.Hanging()) << "returned before its second was up";
  StepSeconds(0.3f);
  EXPECT_FALSE(c.Hanging());
  EXPECT_FALSE(c.player);
  EXPECT_TRUE(c.rigidbody->useGravity());
  EXPECT_LT(glm::distance(c.gameObject().position(), gm().spawnTransform->position()), 2.0f);  // falling from it
  StepSeconds(3.0f);
  ASSERT_TRUE(PlaceByPointer(c)) << "not reachable on the heap again";
  EXPECT_EQ(side().object1.get(), &c);  // the table is free again: it takes the first slot
}

TEST_F(TableTest, AHangingItemIsOutOfReachOffTheScreenTooNearTheCameraOrUnderTheFloor) {
  const EscapeNet& net = *gm().gameObject().GetComponent<EscapeNet>();
  EXPECT_TRUE(net.WithinReach(side().SlotAnchor(0)->position() + rt::Vec3(0.0f, 1.0f, 0.0f)));  // over the table
  EXPECT_TRUE(net.WithinReach({0.0f, 3.0f, 0.0f}));                                             // over the heap
  EXPECT_FALSE(net.WithinReach({2.25f, 21.1f, 2.17f}));  // high beside the camera
  EXPECT_FALSE(net.WithinReach({0.0f, 30.9f, 0.0f}));    // above the camera
  EXPECT_FALSE(net.WithinReach({0.0f, -0.5f, 0.0f}));    // under the floor
  EXPECT_FALSE(net.WithinReach({40.0f, 3.0f, 0.0f}));    // far off to the side
  EXPECT_FALSE(net.WithinReach(camera().gameObject().position()));
}

TEST_F(TableTest, TheTwoItemsOfACompletingPairIgnorePresses) {
  Object& a = AnyItem();
  Object& b = PartnerOf(a);
  PutInFirstSlot(a);
  Expose(b);
  ASSERT_TRUE(PlaceByPointer(b));
  ASSERT_EQ(side().object2.get(), &b);
  engine().audio().ClearPlays();
  for (Object* item : {&a, &b}) {
    PressAt(ScreenOf(item->gameObject().position()));
    EXPECT_FALSE(item->isHandle);
    ReleaseAt(HeapPoint());
  }
  EXPECT_EQ(PlaysOf("ClickRight"), 0);
  EXPECT_EQ(side().object1.get(), &a);
  EXPECT_EQ(side().object2.get(), &b);
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 1; }, 120));
}

TEST_F(TableTest, ThePointerRayOverTheTableMeetsItsTriggerBeforeAHeldItem) {
  Object& a = AnyItem();
  ASSERT_TRUE(Grab(a));
  DragTo(a, TablePoint());
  engine().physics().SyncTransforms();
  const auto hit = engine().physics().Raycast(camera().ScreenPointToRay(TablePoint()), true);
  ASSERT_TRUE(hit);
  const auto* box = dynamic_cast<rt::BoxCollider*>(hit->collider);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_LT(hit->distance, camera().WorldToScreenPoint(a.gameObject().position()).z);
  // Without triggers the same ray finds the held item; over the heap no trigger is met.
  const auto solid = engine().physics().Raycast(camera().ScreenPointToRay(TablePoint()), false);
  ASSERT_TRUE(solid);
  EXPECT_EQ(&solid->collider->gameObject(), &a.gameObject());
  // The table object's own point lies on the table too.
  const auto onTable = engine().physics().Raycast(camera().ScreenPointToRay(ScreenOf(side().table->position())), true);
  ASSERT_TRUE(onTable);
  EXPECT_EQ(onTable->collider, hit->collider);
  for (const rt::Vec2 p : {HeapPoint(), rt::Vec2{360, 450}, rt::Vec2{120, 700}, rt::Vec2{600, 900}}) {
    const auto over = engine().physics().Raycast(camera().ScreenPointToRay(p), true);
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->collider->isTrigger) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace quorbit::testing
