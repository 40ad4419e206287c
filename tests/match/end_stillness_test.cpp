// What the player last did when a level's time runs out: nothing is left in the air over the
// result, and the item resting in the first slot stays where it lies, whatever falls onto it.
#include <functional>
#include <ostream>
#include <string>

#include "match/scene_refs.h"
#include "match_fixture.h"

namespace quorbit::testing {
namespace {

class EndStillnessTest : public MatchTest {
 public:
  // For the table of moments below.
  using MatchTest::DragTo;
  using MatchTest::gm;
  using MatchTest::Grab;
  using MatchTest::PlaceByPointer;
  using MatchTest::side;
  using MatchTest::StepSeconds;
  using MatchTest::TablePoint;
  using MatchTest::VisibleItem;

  void SetUp() override { LoadSettledLevel(0, 4.0f); }

  Object* Other(const Object& a) {
    return VisibleItem([&](const Object& c) { return c.id != a.id; });
  }
  Object* Partner(const Object& a) {
    for (Object* o : ItemsWithId(a.id))
      if (o != &a) return o;
    return nullptr;
  }
  /// Puts an item into the first slot through the pointer and waits until it rests there.
  Object* RestInFirstSlot() {
    Object* a = VisibleItem();
    if (!a || !PlaceByPointer(*a)) return nullptr;
    return RunUntil([&] { return a->RestingInFirstSlot(); }, 240) ? a : nullptr;
  }
  void RunOutOfTime() {
    gm().time = gm().maxTime - 0.001f;
    Step();
    ASSERT_EQ(gm().statusGame, StatusGame::End);
    ASSERT_FALSE(gm().isWin);
  }
  /// Every item lies in a slot (a completing pair's second item flies there) or loose in the
  /// heap under gravity.
  void ExpectNothingInTheAir() {
    for (Object* o : Items()) {
      if (o == side().object1.get() || o == side().object2.get()) continue;
      EXPECT_FALSE(o->isHandle) << "item " << o->id << " is still held";
      EXPECT_FALSE(o->player) << "item " << o->id << " still belongs to the side";
      EXPECT_TRUE(o->rigidbody->useGravity()) << "item " << o->id << " floats";
    }
  }
};

// What was going on at the table when time ran out.
struct Moment {
  std::string name;
  // Sets the moment up, with the pointer still down where it needs to be; returns false when
  // the heap offered no item for it.
  std::function<bool(EndStillnessTest&, Object*& rested)> arrange;
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

class EndStillness : public EndStillnessTest, public ::testing::WithParamInterface<Moment> {};

const Moment kMoments[] = {
    // A refused item, still flying back, comes down on the item in the first slot.
    {"ARefusedItemFallsOntoTheFirstSlot",
     [](EndStillnessTest& t, Object*& rested) {
       rested = t.RestInFirstSlot();
       Object* c = rested ? t.Other(*rested) : nullptr;
       if (!c) return false;
       c->DropToHeap();
       c->gameObject().SetPosition(rested->gameObject().position() + rt::Vec3(0.05f, 0.9f, 0.0f));
       c->rigidbody->SetVelocity({0.0f, -6.0f, 0.0f});
       return true;
     }},
    // The player still drags an item over the table.
    {"AnItemIsHeldOverTheTable",
     [](EndStillnessTest& t, Object*&) {
       Object* c = t.VisibleItem();
       if (!c || !t.Grab(*c)) return false;
       t.DragTo(*c, t.TablePoint());
       return c->isHandle;
     }},
    // An item was let go over a table whose pair is completing: it hangs weightless.
    {"AnItemHangsOverACompletingTable",
     [](EndStillnessTest& t, Object*&) {
       Object* a = t.RestInFirstSlot();
       Object* b = a ? t.Partner(*a) : nullptr;
       if (!b) return false;
       b->gameObject().SetPosition({0.0f, 2.0f, -3.5f});
       t.StepSeconds(1.5f);
       if (!t.PlaceByPointer(*b)) return false;
       Object* c = t.Other(*a);
       if (!c || !t.Grab(*c)) return false;
       t.MoveTo(t.TablePoint());
       t.Step(10);
       t.ReleaseAt(t.TablePoint());
       return c->Hanging();
     }},
    // The hint holds the first item of its pair.
    {"AHintIsUnderWay",
     [](EndStillnessTest& t, Object*&) {
       t.gm().numberHint = 1;
       t.side().Hint();
       return t.RunUntil(
           [&] { return t.side().hintPlaying && t.side().objectHandle1 && t.side().objectHandle1->isHandle; }, 60);
     }},
};

TEST_P(EndStillness, LeavesNothingInTheAirAndTheFirstSlotAsItLies) {
  Object* rested = nullptr;
  ASSERT_TRUE(GetParam().arrange(*this, rested)) << "no item for this moment";
  RunOutOfTime();
  const rt::Vec3 where = rested ? rested->gameObject().position() : rt::Vec3(0.0f);
  const rt::Quat turned = rested ? rested->gameObject().rotation() : rt::Quat(1.0f, 0.0f, 0.0f, 0.0f);
  ExpectNothingInTheAir();
  // The pointer comes up over the table under the result: it places nothing any more.
  ReleaseAt(TablePoint());
  StepSeconds(3.0f);
  ExpectNothingInTheAir();
  EXPECT_FALSE(side().hintPlaying);
  EXPECT_TRUE(side().isStartHint);  // a continued level may start a hint again
  if (rested) {
    ASSERT_EQ(side().object1.get(), rested);
    EXPECT_LT(glm::length(rested->gameObject().position() - where), 1e-3f);
    EXPECT_GT(std::abs(glm::dot(rested->gameObject().rotation(), turned)), 0.99999f);
  } else {
    EXPECT_FALSE(side().object1) << "something was placed on the table after the end";
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, EndStillness, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return info.param.name; });

// A continued level gives the first slot's item back to the player: it can be taken again and
// follows the pointer.
TEST_F(EndStillnessTest, AContinuedLevelTakesTheFirstSlotBackIntoPlay) {
  Object* a = RestInFirstSlot();
  ASSERT_NE(a, nullptr);
  RunOutOfTime();
  StepSeconds(0.5f);
  // What the continue reward does.
  gm().time = gm().maxTime * 0.5f;
  SetShown(gm().continuePanel, false);
  gm().onceTimeEndGame = true;
  gm().statusGame = StatusGame::Playing;
  Step();
  ASSERT_TRUE(Grab(*a));
  DragTo(*a, HeapPoint());
  EXPECT_GT(glm::length(a->gameObject().position() - side().SlotAnchor(0)->position()), 2.0f);
}

}  // namespace
}  // namespace quorbit::testing
