// A match over a bad network (10 % of state datagrams lost, 50 +- 20 ms each way on both
// clients), paced by the wall clock: both devices still end in the same state.
#include <gtest/gtest.h>

#include "online/online_access.h"
#include "online/online_fixture.h"

namespace quorbit::testing {
namespace {

rt::NetworkSimulation BadNetwork() {
  rt::NetworkSimulation s;
  s.enabled = true;
  s.outgoingLagMs = 30;
  s.outgoingJitterMs = 40;
  s.incomingLagMs = 30;
  s.incomingJitterMs = 40;
  s.outgoingLossPercent = 10;
  s.incomingLossPercent = 10;
  return s;
}

Object* ItemWithId(Device& d, int id) {
  for (Object* o : d.Items())
    if (o->id == id) return o;
  return nullptr;
}

void Play(Device& d, int id) {
  d.Use();
  const int side = online::ViewIdOf(d.gm().mainPlayer.get());
  for (Object* o : d.Items())
    if (o->id == id) {
      Device::Online(*o).HandleMouseDownOnline_RPC(side);
      Device::Online(*o).HandleMouseUpOnline_RPC(side, true);
    }
}

TEST(BadNetwork, PairsPlayedOnBothSidesAndContestedPressesEndTheSameOnBothDevices) {
  TwoDevices d(BadNetwork());
  d.SetPaced(true);
  ASSERT_TRUE(d.StartMatch(1200));
  Device& a = d.a();
  Device& b = d.b();
  for (int round = 0; round < 3; ++round) {
    Play(a, round);
    Play(b, 10 + round);
    // Both grab the same item in the same frame.
    const int contested = 30 + round;
    a.Use();
    Device::Online(*ItemWithId(a, contested)).HandleMouseDownOnline_RPC(online::ViewIdOf(a.gm().player1.get()));
    b.Use();
    Device::Online(*ItemWithId(b, contested)).HandleMouseDownOnline_RPC(online::ViewIdOf(b.gm().player2.get()));
    ASSERT_TRUE(d.RunUntil(
        [&] {
          return a.gm().player1->score == round + 1 && b.gm().player1->score == round + 1 &&
                 a.gm().player2->score == round + 1 && b.gm().player2->score == round + 1 &&
                 !a.gm().player1->object1 && !b.gm().player2->object1 && !a.gm().player2->object1 &&
                 !b.gm().player1->object1;
        },
        600))
        << "round " << round;
    // The master client's own press came first in its order.
    a.Use();
    EXPECT_EQ(Device::Online(*ItemWithId(a, contested)).holderViewId, online::ViewIdOf(a.gm().player1.get()));
    Device::Online(*ItemWithId(a, contested)).HandleMouseUpOnline_RPC(online::ViewIdOf(a.gm().player1.get()), false);
  }
  ASSERT_TRUE(d.Settle(600));
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
  EXPECT_EQ(a.gm().listIDDestroy.size(), 6u);
  // The copies on the other device follow the master's heap.
  d.Step(120);
  float worst = 0.0f;
  for (Object* o : a.Items()) {
    const Object* copy = b.ItemByView(online::ViewIdOf(o));
    ASSERT_NE(copy, nullptr);
    worst = std::max(worst, glm::distance(o->gameObject().position(), copy->gameObject().position()));
  }
  EXPECT_LT(worst, 0.05f);
}

}  // namespace
}  // namespace quorbit::testing
