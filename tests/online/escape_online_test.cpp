// No item leaves an online match for good: a pair with one item off the stage never completes.
#include <gtest/gtest.h>

#include <cmath>

#include "online/online_access.h"
#include "online/online_fixture.h"
#include "platform/physics.h"

namespace quorbit::testing {
namespace {

Object* FirstWithId(Device& d, int id) {
  for (Object* o : d.Items())
    if (o->id == id) return o;
  return nullptr;
}

bool OverTheHeap(Device& d, int view) {
  const Object* o = d.ItemByView(view);
  if (!o) return false;
  const rt::Vec3 p = o->gameObject().position();
  return std::abs(p.x) < 5.0f && std::abs(p.z) < 5.0f && p.y > -1.0f;
}

class OnlineEscape : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(d_.StartMatch()); }
  TwoDevices d_;
};

// Where a flung item used to end up for good in an online match: on the floor outside a wall,
// or past the floor's edge, falling for ever (a match one pair short of the winning score then
// never ended). The master client's copy is the heap's; the other device's copy follows it.
TEST_F(OnlineEscape, ALooseItemOutsideTheWallsComesBackToTheHeapOnBothDevices) {
  struct Spot {
    const char* where;
    rt::Vec3 at;
  };
  const Spot spots[] = {{"on the floor outside wall 1", {5.5f, 0.3f, 0.0f}},
                        {"past the floor's edge", {9.0f, 1.0f, 3.0f}}};
  int id = 10;
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.where);
    Device& a = d_.a();
    a.Use();
    Object* item = FirstWithId(a, id++);
    ASSERT_NE(item, nullptr);
    const int view = ViewOf(item);
    item->gameObject().SetPosition(s.at);
    item->rigidbody->SetVelocity(rt::Vec3(0.0f));
    ASSERT_TRUE(d_.RunUntil([&] { return !OverTheHeap(a, view) && !OverTheHeap(d_.b(), view); }));
    ASSERT_TRUE(d_.RunUntil([&] { return OverTheHeap(a, view) && OverTheHeap(d_.b(), view); }, 900))
        << "still at " << item->gameObject().position().x << " " << item->gameObject().position().y << " "
        << item->gameObject().position().z << " on the master client";
    // And it stays in the match: it settles on the heap rather than falling again.
    ASSERT_TRUE(d_.Settle());
    EXPECT_TRUE(OverTheHeap(a, view));
    EXPECT_TRUE(OverTheHeap(d_.b(), view));
  }
}

}  // namespace
}  // namespace quorbit::testing
