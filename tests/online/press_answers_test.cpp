// The master client answers every press of the other device, in order: the other device can
// press an item it let go onto the heap again before the answer to its earlier press has come,
// and each answer still goes to the press it belongs to.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online/online_access.h"
#include "online/online_fixture.h"

namespace quorbit::testing {
namespace {

Object* ItemWithId(Device& d, int id) {
  for (Object* o : d.Items())
    if (o->id == id) return o;
  return nullptr;
}

class PressAnswers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(d_.StartMatch()); }
  TwoDevices d_;
};

// Pressed, let go onto the heap and pressed again, all before any answer: the second press
// holds at once; the grant of the first and the echo of its release leave it alone, and the
// second press's own grant makes it the side's hold on both devices.
TEST_F(PressAnswers, AnItemLetGoOntoTheHeapCanBePressedAgainBeforeTheFirstAnswer) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* item = ItemWithId(b, 34);
  ASSERT_NE(item, nullptr);
  const int view = ViewOf(item);
  b.Use();
  const int side = ViewOf(b.gm().player2.get());
  PressFor(*item, side);
  Device::Online(*item).HandleMouseUpOnline_RPC(side, false);
  EXPECT_EQ(Device::Online(*item).holderViewId, 0);  // free here at once
  PressFor(*item, side);
  EXPECT_TRUE(Device::Online(*item).localHold);
  ASSERT_TRUE(d_.Settle());
  EXPECT_TRUE(Device::Online(*item).localHold);
  EXPECT_TRUE(Device::Online(*item).granted());
  for (Device* dev : {&a, &b}) EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, side);
  // The second hold ends over the table: the item lies there on both devices.
  b.Use();
  Device::Online(*item).HandleMouseUpOnline_RPC(side, true);
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) EXPECT_EQ(ViewOf(dev->gm().player2->object1.get()), view);
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

// A press the master client refuses while nobody holds the item any more (it was made during
// a hold of the master's side that ended before it arrived) is answered all the same: the
// other device's answers stay in step with its presses, and its next press of the item goes
// out at once and is granted as its own.
TEST_F(PressAnswers, APressRefusedWithNobodyHoldingIsStillAnsweredSoTheNextPressIsItsOwn) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* held = ItemWithId(a, 32);
  ASSERT_NE(held, nullptr);
  const int view = ViewOf(held);
  d_.SetPaced(true);
  a.Use();
  PressFor(*held, ViewOf(a.gm().player1.get()));
  StepAlone(b, 60);  // B has not heard of A's press when it presses
  b.Use();
  Object* itemB = b.ItemByView(view);
  const int side = ViewOf(b.gm().player2.get());
  PressFor(*itemB, side);
  Device::Online(*itemB).HandleMouseUpOnline_RPC(side, true);
  StepAlone(b, 30);
  a.Use();
  Device::Online(*held).HandleMouseUpOnline_RPC(ViewOf(a.gm().player1.get()), false);
  d_.Step(20);  // a third of a second: the answer is back, the answer bound (a second) is far
  b.Use();
  PressFor(*itemB, side);
  EXPECT_TRUE(Device::Online(*itemB).localHold);
  ASSERT_TRUE(d_.Settle());
  for (Device* dev : {&a, &b}) EXPECT_EQ(Device::Online(*dev->ItemByView(view)).holderViewId, side);
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
}

}  // namespace
}  // namespace quorbit::testing
