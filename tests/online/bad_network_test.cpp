// A match over a bad network (10 % of state datagrams lost, 50 +- 20 ms each way on both
// clients), paced by the wall clock: both devices still end in the same state.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
                 a.gm().player2->score == round + 1 && b.gm().player2->score == round + 1 && !a.gm().player1->object1 &&
                 !b.gm().player2->object1 && !a.gm().player2->object1 && !b.gm().player1->object1;
        },
        600))
        <<
        [&] {
          std::string all;
          for (auto* dev : {&a, &b}) {
            for (const auto& l : dev->engine().logLines()) all += l + "\n";
            all += "----\n";
          }
          return all;
        }()
        << "round " << round << "\nA " << d.SharedState(a) << "\nB " << d.SharedState(b) << "\nscores A "
        << a.gm().player1->score << "/" << a.gm().player2->score << " B " << b.gm().player1->score << "/"
        << b.gm().player2->score;
    // Pressed in the same frame, the two presses are a tie within the shared clock's error on
    // this link: either may win, but both devices name the same holder, who lets go.
    ASSERT_TRUE(d.RunUntil(
        [&] {
          return Device::Online(*ItemWithId(a, contested)).holderViewId != 0 &&
                 Device::Online(*ItemWithId(a, contested)).holderViewId ==
                     Device::Online(*ItemWithId(b, contested)).holderViewId;
        },
        300));
    const bool firstHolds = Device::Online(*ItemWithId(a, contested)).holderViewId ==
                            online::ViewIdOf(a.gm().player1.get());
    Device& holder = firstHolds ? a : b;
    holder.Use();
    EXPECT_TRUE(Device::Online(*ItemWithId(holder, contested)).localHold);
    Device::Online(*ItemWithId(holder, contested))
        .HandleMouseUpOnline_RPC(online::ViewIdOf(holder.gm().mainPlayer.get()), false);
  }
  ASSERT_TRUE(d.Settle(600));
  EXPECT_EQ(d.SharedState(a), d.SharedState(b));
  EXPECT_EQ(a.gm().listIDDestroy.size(), 6u);
  // The copies on the other device rest where the master's items rest. A slow machine may
  // need a little longer for most of the heap, and for the copies that still follow it, to
  // come to rest.
  float worst = 0.0f;
  int resting = 0;
  for (int pass = 0; pass < 10 && (resting <= 50 || worst >= 0.05f); ++pass) {
    d.Step(60);
    worst = 0.0f;
    resting = 0;
    for (Object* o : a.Items()) {
      const Object* copy = b.ItemByView(online::ViewIdOf(o));
      ASSERT_NE(copy, nullptr);
      if (glm::length(o->rigidbody->velocity()) > 0.01f) continue;
      ++resting;
      worst = std::max(worst, glm::distance(o->gameObject().position(), copy->gameObject().position()));
    }
  }
  EXPECT_GT(resting, 50);
  EXPECT_LT(worst, 0.05f);
}

// The other device hears of its own pair late (here: it stalls while the master client plays
// it through); the master client, with a ping near zero, must not destroy the pair before that
// device's own move has ended and raised its score.
TEST(BadNetwork, TheOtherDeviceScoresItsPairEvenWhenItHearsOfItLate) {
  TwoDevices d;
  ASSERT_TRUE(d.StartMatch());
  Play(d.b(), 7);
  for (int i = 0; i < 3; ++i) d.b().Step(TwoDevices::kFrame);  // the requests go out
  for (int i = 0; i < 300 && ItemWithId(d.a(), 7) && !d.a().gm().player2->object2; ++i) {
    d.a().Step(TwoDevices::kFrame);  // B hears nothing meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(d.a().gm().player2->object2);
  for (int i = 0; i < 90; ++i) d.a().Step(TwoDevices::kFrame);
  ASSERT_TRUE(d.RunUntil([&] { return !ItemWithId(d.a(), 7) && !ItemWithId(d.b(), 7); }, 600));
  ASSERT_TRUE(d.RunUntil([&] { return d.a().gm().player2->score == 1; }, 300));
  EXPECT_EQ(d.b().gm().player2->score, 1);
  EXPECT_EQ(d.a().gm().listIDDestroy, std::vector<int32_t>{7});
  EXPECT_EQ(d.b().gm().listIDDestroy, std::vector<int32_t>{7});
}

}  // namespace
}  // namespace quorbit::testing
