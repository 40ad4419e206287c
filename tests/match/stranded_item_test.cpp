// Nothing a player does may leave an item where it can no longer be reached: walls keep
// stopping items taken back from the table.
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

class StrandedItemTest : public MatchTest {
 protected:
  void SetUp() override { LoadSettledLevel(0, 4.0f); }
};

// Taking an item back from the first slot presses an item that already ignores the walls; its
// return to the heap must make every wall stop it again.
TEST_F(StrandedItemTest, AnItemTakenBackFromTheFirstSlotStopsAtEveryWall) {
  Object* a = VisibleItem();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(PlaceByPointer(*a));
  ASSERT_EQ(side().object1.get(), a);
  WaitForArrival(*a, 0);
  ASSERT_TRUE(Grab(*a));
  ASSERT_FALSE(side().object1);
  DragTo(*a, HeapPoint());
  ReleaseAt(HeapPoint());
  StepSeconds(1.0f);  // past the returning wall's window

  struct Push {
    rt::Vec3 from, velocity;
  };
  // From just inside each wall, straight at it, above the heap: wall 0 (near), 1 (+x), 2 (far), 3 (-x).
  const Push pushes[] = {{{0.0f, 1.0f, 2.6f}, {0.0f, 0.0f, 8.0f}},
                         {{3.0f, 1.5f, -0.5f}, {8.0f, 0.0f, 0.0f}},
                         {{0.0f, 1.5f, -3.6f}, {0.0f, 0.0f, -8.0f}},
                         {{-3.0f, 1.5f, -0.5f}, {-8.0f, 0.0f, 0.0f}}};
  for (int wall = 0; wall < 4; ++wall) {
    const Push& p = pushes[wall];
    a->gameObject().SetPosition(p.from);
    a->rigidbody->SetVelocity(p.velocity);
    a->rigidbody->SetAngularVelocity(rt::Vec3(0.0f));
    for (int frame = 0; frame < 30; ++frame) {
      Step();
      const rt::Vec3 at = a->gameObject().position();
      // Its centre stays in front of the wall's inner face (x +-4, z -4.5, wall 0 leaning
      // back 16 degrees from z 3.5): an item that passes lodges inside the wall, stopped only
      // by the stage's outer bounds.
      ASSERT_LT(std::abs(at.x), 3.95f) << "into wall " << wall;
      ASSERT_GT(at.z, -4.45f) << "into wall " << wall;
      ASSERT_LT(at.z, 3.45f + 0.287f * std::max(at.y, 0.0f)) << "into wall " << wall;
    }
  }
}

}  // namespace
}  // namespace quorbit::testing
