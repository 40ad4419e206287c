// The master client answers every press of the other device, in order: the other device can
// press an item it let go onto the heap again before the answer to its earlier press has come,
// and each answer still goes to the press it belongs to.
#include <gtest/gtest.h>

#include "online/online_access.h"
#include "online/online_fixture.h"

namespace quorbit::testing {
namespace {

int ViewOf(const rt::Component* c) { return online::ViewIdOf(c); }

Object* ItemWithId(Device& d, int id) {
  for (Object* o : d.Items())
    if (o->id == id) return o;
  return nullptr;
}

// The press the item's collider sends when the pointer goes down on it, for `side`.
void PressFor(Object& item, int side) {
  item.isHandle = true;
  Device::Online(item).HandleMouseDownOnline_RPC(side);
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

// A press the master client refuses while nobody holds the item (it came while the item was
// completing on the master's table) is answered all the same: the other device lets go at once
// instead of after its answer bound, and the next press of the item is told apart from it.
TEST_F(PressAnswers, APressRefusedWithNobodyHoldingIsAnsweredAndLetGo) {
  Device& a = d_.a();
  Device& b = d_.b();
  Object* first = ItemWithId(a, 35);
  ASSERT_NE(first, nullptr);
  a.Use();
  std::vector<Object*> pair;
  for (Object* o : a.Items())
    if (o->id == 35) pair.push_back(o);
  ASSERT_EQ(pair.size(), 2u);
  const int sideA = ViewOf(a.gm().player1.get());
  for (Object* o : pair) {
    PressFor(*o, sideA);
    Device::Online(*o).HandleMouseUpOnline_RPC(sideA, true);
  }
  ASSERT_TRUE(pair[1]->isLockedOnTable);
  // B has not heard of A's releases yet: it presses the completing item.
  b.Use();
  Object* itemB = b.ItemByView(ViewOf(pair[1]));
  ASSERT_NE(itemB, nullptr);
  PressFor(*itemB, ViewOf(b.gm().player2.get()));
  ASSERT_TRUE(Device::Online(*itemB).localHold);
  ASSERT_TRUE(d_.RunUntil([&] { return !Device::Online(*itemB).localHold; }, 30));  // well within the bound
  ASSERT_TRUE(d_.RunUntil([&] { return a.Items().size() == b.Items().size() && ItemWithId(b, 35) == nullptr; }, 600));
  ASSERT_TRUE(d_.Settle());
  EXPECT_EQ(d_.SharedState(a), d_.SharedState(b));
  EXPECT_EQ(b.gm().player1->score, 1);
}

}  // namespace
}  // namespace quorbit::testing
