// The safety net: whatever flings an item off the heap, it comes back.
#include "match/escape_net.h"
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

class EscapeTest : public MatchTest {
 protected:
  void SetUp() override { LoadSettledLevel(0, 4.0f); }

  bool Inside(const Object& o) {
    const rt::Vec3 p = o.gameObject().position();
    return std::abs(p.x) < 4.0f && p.z > -4.5f && p.z < 3.5f + 0.29f * std::max(p.y, 0.0f) && p.y > 0.0f;
  }
  EscapeNet& Net() { return *gm().gameObject().GetComponent<EscapeNet>(); }
};

// Where a flung item used to end up for good: on the table beside the slots (behind its
// release volume, so no press reaches it), on a wall top, inside a wall, on the floor outside.
TEST_F(EscapeTest, AnItemOutsideThePlayAreaForASecondIsPouredAgain) {
  struct Spot {
    const char* where;
    rt::Vec3 at;
  };
  const Spot spots[] = {{"on the table beside the slots", {2.1f, 5.6f, 6.0f}},
                        {"on top of wall 2", {0.0f, 2.8f, -4.65f}},
                        {"inside wall 1", {4.15f, 1.0f, 0.0f}},
                        {"outside the walls on the floor", {4.8f, 0.3f, -1.0f}},
                        {"under the floor", {0.0f, -2.0f, 0.0f}}};
  for (const Spot& s : spots) {
    Object* item = VisibleItem();
    ASSERT_NE(item, nullptr);
    item->gameObject().SetPosition(s.at);
    item->rigidbody->SetVelocity(rt::Vec3(0.0f));
    EXPECT_FALSE(Net().InsidePlayArea(s.at)) << s.where;
    StepSeconds(3.8f);
    EXPECT_TRUE(Inside(*item)) << s.where << ": still at " << item->gameObject().position().x << " "
                               << item->gameObject().position().y << " " << item->gameObject().position().z;
  }
}

// Where most items leave: over the low wall 0, onto its top or the ramp behind it. Wall 0 lets
// them through and they slide back into the heap by themselves, not poured again from the spout.
TEST_F(EscapeTest, AnItemOverWallZeroSlidesBackIntoTheHeap) {
  const rt::Vec3 spots[] = {{-1.0f, 1.8f, 4.1f}, {0.6f, 2.0f, 4.5f}, {3.5f, 1.8f, 4.2f}, {-2.0f, 3.1f, 6.0f}};
  for (const rt::Vec3& at : spots) {
    Object* item = VisibleItem();
    ASSERT_NE(item, nullptr);
    item->gameObject().SetPosition(at);
    item->rigidbody->SetVelocity(rt::Vec3(0.0f));
    EXPECT_TRUE(Net().OverWall0(at));
    const rt::Vec3 spawn = gm().spawnTransform->position();
    bool poured = false;
    for (int frame = 0; frame < static_cast<int>(3.5f / kFrame); ++frame) {
      Step();
      poured = poured || glm::distance(item->gameObject().position(), spawn) < 1.5f;
    }
    EXPECT_FALSE(poured) << at.x << " " << at.y << " " << at.z;
    EXPECT_TRUE(Inside(*item)) << at.x << " " << at.y << " " << at.z << ": at " << item->gameObject().position().x
                               << " " << item->gameObject().position().y << " " << item->gameObject().position().z;
  }
  EXPECT_FALSE(Net().OverWall0({0.0f, 1.0f, 0.0f}));   // inside
  EXPECT_FALSE(Net().OverWall0({4.8f, 1.0f, 4.3f}));   // beyond wall 1 as well
  EXPECT_FALSE(Net().OverWall0({0.0f, -0.5f, 4.3f}));  // under the floor
}

TEST_F(EscapeTest, AnItemComesBackFromTheSpawnPointWithNoVelocityAfterOneSecondOut) {
  Object* item = VisibleItem();
  ASSERT_NE(item, nullptr);
  item->gameObject().SetPosition({0.0f, -2.0f, 0.0f});  // under the floor: it falls for good
  item->rigidbody->SetVelocity(rt::Vec3(0.0f, -1.0f, 0.0f));
  StepSeconds(0.9f);
  EXPECT_LT(item->gameObject().position().y, -2.0f) << "returned before its second was up";
  StepSeconds(0.2f);
  const rt::Vec3 spawn = gm().spawnTransform->position();
  EXPECT_LT(glm::distance(item->gameObject().position(), spawn), 1.0f);
  EXPECT_LT(glm::length(item->rigidbody->velocity()), 2.0f);
  EXPECT_TRUE(item->rigidbody->useGravity());
}

TEST_F(EscapeTest, ThePlayAreaIsTheVolumeTheWallsEncloseAboveTheFloor) {
  EXPECT_TRUE(Net().InsidePlayArea({0.0f, 0.3f, 0.0f}));
  EXPECT_TRUE(Net().InsidePlayArea({3.9f, 1.0f, -4.4f}));
  EXPECT_TRUE(Net().InsidePlayArea({0.0f, 11.0f, -0.5f}));  // the spawn point, high above the heap
  EXPECT_TRUE(Net().InsidePlayArea({0.0f, 1.5f, 3.8f}));    // against wall 0, which leans back
  EXPECT_FALSE(Net().InsidePlayArea({0.0f, 0.3f, 3.8f}));   // inside wall 0 near its foot
  EXPECT_FALSE(Net().InsidePlayArea({-4.1f, 1.0f, 0.0f}));
  EXPECT_FALSE(Net().InsidePlayArea({0.0f, 3.0f, 6.0f}));  // over the ramp
}

// A quick drag let go in flight keeps its sideways speed and may sail off the stage; it comes
// back, and every item of the level stays within reach.
TEST_F(EscapeTest, ItemsFlungByQuickDragsComeBack) {
  const rt::Vec2 targets[] = {{40.0f, 40.0f}, {680.0f, 60.0f}, {360.0f, 5.0f}, {700.0f, 500.0f}, {20.0f, 700.0f}};
  for (const rt::Vec2 target : targets) {
    Object* item = VisibleItem();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(Grab(*item));
    MoveTo(target);
    Step(3);  // in full flight at 21 units per second
    ReleaseAt(target);
    StepSeconds(5.0f);
    EXPECT_TRUE(Inside(*item)) << "flung toward " << target.x << "," << target.y << ", rests at "
                               << item->gameObject().position().x << " " << item->gameObject().position().y << " "
                               << item->gameObject().position().z;
  }
}

}  // namespace
}  // namespace quorbit::testing
