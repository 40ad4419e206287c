// Hints and extra time: the button, the keys, what is spent and when a request is ignored.
#include "match_fixture.h"
#include "platform/pref_keys.h"

namespace quorbit::testing {
namespace {

class HintTest : public MatchTest {
 protected:
  void SetUp() override {
    prefs().Set(pref::kHint, 10);
    prefs().Set(pref::kExtraTime, 10);
    LoadSettledLevel(0, 3.0f);
    ASSERT_EQ(gm().numberHint, 2);
  }
  void ClickButton(const rt::GameObject& button) { ClickAt(button.GetComponent<rt::UIRect>()->ScreenRect().center()); }
};

TEST_F(HintTest, AHintPlaysOnePairAndSpendsOne) {
  engine().audio().ClearPlays();
  ClickButton(gm().hintButton->gameObject());  // press and release: the release clicks it
  EXPECT_FALSE(side().isStartHint);
  ASSERT_TRUE(side().objectHandle1);
  ASSERT_TRUE(side().objectHandle2);
  const int id = side().objectHandle1->id;
  EXPECT_EQ(side().objectHandle2->id, id);
  EXPECT_NE(side().objectHandle1.get(), side().objectHandle2.get());
  EXPECT_TRUE(side().objectHandle1->isHandle);  // held by the script, silently
  EXPECT_EQ(PlaysOf("ClickRight"), 0);          // the first press is silent
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 1; }, 120));
  EXPECT_EQ(PlaysOf("ClickRight"), 1);  // the click sounds when the hint is spent
  EXPECT_EQ(side().listIDDestroy.front(), id);
  EXPECT_EQ(prefs().Get(pref::kHint), 9);
  EXPECT_EQ(gm().numberHint, 1);
  EXPECT_EQ(gm().numberHintText->text, "1");
  EXPECT_TRUE(side().isStartHint);
}

// Between the hint's release of its first item and its press of the second lies a frame; a
// press there used to catch an item that the hint's pair then left hanging over the table.
TEST_F(HintTest, ThePlayersPressesWaitWhileTheHintPlaysItsPair) {
  ClickButton(gm().hintButton->gameObject());
  Object* first = side().objectHandle1.get();
  Object* second = side().objectHandle2.get();
  ASSERT_TRUE(first && second);
  Object* other = VisibleItem([&](const Object& o) { return o.id != first->id; });
  ASSERT_NE(other, nullptr);
  rt::Vec2 at;
  ASSERT_TRUE(PressPointOf(*other, at));
  ASSERT_TRUE(RunUntil([&] { return !first->isHandle; }, 60));
  ASSERT_FALSE(second->isHandle);  // the frame between the two items
  EXPECT_TRUE(side().hintPlaying);
  PressAt(at);
  EXPECT_FALSE(other->isHandle);
  ReleaseAt(TablePoint());
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 1; }, 120));
  EXPECT_FALSE(side().hintPlaying);
  EXPECT_FALSE(other->player);  // nothing hangs over the table
  ASSERT_TRUE(PressPointOf(*other, at));
  PressAt(at);
  EXPECT_TRUE(other->isHandle);  // after the hint, presses count again
  ReleaseAt(HeapPoint());
}

TEST_F(HintTest, ASecondHintBeforeThePairCompletesIsIgnored) {
  side().Hint();
  Step(12);  // the first item lies in its slot, the second is on its way
  side().Hint();
  EXPECT_EQ(gm().numberHint, 1);
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 1; }, 120));
  Step();
  side().Hint();  // after the completion it works again
  EXPECT_FALSE(side().isStartHint);
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 2; }, 120));
  EXPECT_EQ(gm().numberHint, 0);
  EXPECT_EQ(prefs().Get(pref::kHint), 8);
  side().Hint();  // none left
  EXPECT_TRUE(side().isStartHint);
}

TEST_F(HintTest, AHintWithAnItemInTheFirstSlotIsIgnored) {
  Object* a = VisibleItem();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(PlaceByPointer(*a));
  side().Hint();
  EXPECT_TRUE(side().isStartHint);
  EXPECT_EQ(gm().numberHint, 2);
}

TEST_F(HintTest, AHintIsIgnoredWhenEveryIdIsMatched) {
  for (int i = 0; i <= gm().maxIDObject; ++i) side().listIDDestroy.push_back(i);
  side().Hint();
  EXPECT_TRUE(side().isStartHint);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
}

TEST_F(HintTest, AHintWhoseIdLacksTwoLiveItemsSpendsNothingAndNeverWaits) {
  // Only one item of every id is left: whatever id is drawn, the hint has no pair to play.
  for (int id = 0; id <= gm().maxIDObject; ++id) engine().Destroy(ItemsWithId(id).back()->gameObject());
  Step();
  for (int attempt = 0; attempt < 20; ++attempt) {
    side().Hint();
    EXPECT_TRUE(side().isStartHint);
  }
  StepSeconds(1.0f);
  EXPECT_EQ(gm().numberHint, 2);
  EXPECT_EQ(prefs().Get(pref::kHint), 10);
  EXPECT_FALSE(side().object1);
  // And with no items at all.
  for (Object* o : Items()) engine().Destroy(o->gameObject());
  Step();
  side().Hint();
  EXPECT_TRUE(side().isStartHint);
  EXPECT_EQ(gm().numberHint, 2);
}

TEST_F(HintTest, TheSpaceKeyAsksForAHint) {
  engine().input().PressKey(rt::Key::Space);
  Step();
  EXPECT_FALSE(side().isStartHint);
  ASSERT_TRUE(RunUntil([&] { return side().listIDDestroy.size() == 1; }, 120));
}

struct ExtraTimeCase {
  float before;
  float after;
};

class ExtraTimeTest : public HintTest, public ::testing::WithParamInterface<ExtraTimeCase> {};

TEST_P(ExtraTimeTest, GivesThirtySecondsButNeverMoreThanTheLimit) {
  gm().time = GetParam().before;
  engine().audio().ClearPlays();
  side().ExtraTime();
  EXPECT_FLOAT_EQ(gm().time, GetParam().after);
  EXPECT_EQ(gm().numberExtraTime, 0);
  EXPECT_EQ(gm().numberExtraTimeText->text, "0");
  EXPECT_EQ(prefs().Get(pref::kExtraTime), 9);
  EXPECT_EQ(PlaysOf("ClickRight"), 1);
}

INSTANTIATE_TEST_SUITE_P(Times, ExtraTimeTest,
                         ::testing::Values(ExtraTimeCase{20.0f, 0.0f}, ExtraTimeCase{50.0f, 20.0f},
                                           ExtraTimeCase{30.0f, 0.0f}));

TEST_F(HintTest, ExtraTimeWithNoneLeftDoesNothingNotEvenTheClick) {
  side().ExtraTime();  // level 0 allows one
  gm().time = 25.0f;
  engine().audio().ClearPlays();
  side().ExtraTime();
  EXPECT_FLOAT_EQ(gm().time, 25.0f);
  EXPECT_EQ(PlaysOf("ClickRight"), 0);
  EXPECT_EQ(prefs().Get(pref::kExtraTime), 9);
}

TEST_F(HintTest, TheEKeyGivesExtraTime) {
  gm().time = 35.0f;
  engine().input().PressKey(rt::Key::E);
  Step();
  EXPECT_NEAR(gm().time, 5.0f + kFrame, 1e-4f);
  EXPECT_EQ(gm().numberExtraTime, 0);
}

TEST_F(HintTest, TheExtraTimeButtonGivesExtraTime) {
  gm().time = 35.0f;
  const rt::Button* button = gm().numberExtraTimeText->gameObject().parent()->parent()->GetComponent<rt::Button>();
  ASSERT_NE(button, nullptr);
  ClickButton(button->gameObject());
  EXPECT_LT(gm().time, 6.0f);
  EXPECT_EQ(gm().numberExtraTime, 0);
}

}  // namespace
}  // namespace quorbit::testing
