// The page's pointers as the game's one pointer: the first one down drives it, others are
// ignored from their press to their release, and a cancel releases where the pointer was.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/prefs.h"
#include "web/pointer_filter.h"

namespace quorbit::web {
namespace {

using P = PagePointer::Phase;
using K = PointerStep::Kind;

// A finger's event: the false marks it as not a mouse, so a Move with no press before it yields no
// step, while the mouse's Move yields a hover.
PagePointer Touch(P phase, int id, float x, float y) { return {phase, id, false, 0, {x, y}}; }

struct Case {
  const char* name;
  std::vector<PagePointer> events;
  // Kinds only, positions are not compared here. An event that yields no step leaves no entry, so
  // the seven events of the second-finger case give four steps.
  std::vector<K> steps;  // what the game gets, in order
};

TEST(PointerFilter, FollowsTheFirstPointerOnly) {
  const Case cases[] = {
      {"one finger presses, drags, releases",
       {Touch(P::Down, 1, 10, 10), Touch(P::Move, 1, 20, 20), Touch(P::Up, 1, 30, 30)},
       {K::Press, K::Move, K::Release}},
      {"a second finger during a drag changes nothing",
       {Touch(P::Down, 1, 10, 10), Touch(P::Down, 2, 50, 50), Touch(P::Move, 2, 60, 60), Touch(P::Move, 1, 20, 20),
        Touch(P::Up, 2, 60, 60), Touch(P::Move, 1, 25, 25), Touch(P::Up, 1, 30, 30)},
       {K::Press, K::Move, K::Move, K::Release}},
      {"a finger up before the first never drops its item",
       {Touch(P::Down, 1, 1, 1), Touch(P::Down, 2, 2, 2), Touch(P::Up, 2, 2, 2)},
       {K::Press}},
      {"a finger moving without a press is no hover", {Touch(P::Move, 3, 5, 5)}, {}},
      {"after the first lifts, the next finger down drives",
       {Touch(P::Down, 1, 1, 1), Touch(P::Up, 1, 1, 1), Touch(P::Down, 2, 2, 2), Touch(P::Up, 2, 2, 2)},
       {K::Press, K::Release, K::Press, K::Release}},
      {"a cancelled drag releases", {Touch(P::Down, 4, 1, 1), Touch(P::Cancel, 4, 0, 0)}, {K::Press, K::Release}},
      {"an up without a down is nothing", {Touch(P::Up, 1, 1, 1)}, {}},
  };
  for (const Case& c : cases) {
    // A new filter for each case, because a case may end with a finger still down and that hold
    // must not reach the next one.
    PointerFilter filter;
    std::vector<K> got;
    for (const PagePointer& e : c.events)
      if (const auto step = filter.Take(e)) got.push_back(step->kind);
    EXPECT_EQ(got, c.steps) << c.name;
  }
}

TEST(PointerFilter, MouseHoversAndOnlyItsMainButtonPresses) {
  PointerFilter filter;
  const PagePointer hover{P::Move, 1, true, 0, {5, 6}};
  ASSERT_TRUE(filter.Take(hover));
  // The same hover is taken a second time and must yield a Move again, even though the position
  // has not changed.
  EXPECT_EQ(filter.Take(hover)->kind, K::Move);
  EXPECT_FALSE(filter.Take({P::Down, 1, true, 2, {5, 6}}));  // the right button
  ASSERT_TRUE(filter.Take({P::Down, 1, true, 0, {5, 6}}));
  EXPECT_TRUE(filter.held());
  // Letting go of the right button must not end the main button's hold; if it did, the next Take
  // would have no Release to give.
  EXPECT_FALSE(filter.Take({P::Up, 1, true, 2, {5, 6}}));
  EXPECT_EQ(filter.Take({P::Up, 1, true, 0, {7, 8}})->kind, K::Release);
}

TEST(PointerFilter, CancelAndLetGoReleaseWhereThePointerWas) {
  PointerFilter filter;
  (void)filter.Take(Touch(P::Down, 1, 1, 1));
  (void)filter.Take(Touch(P::Move, 1, 40, 50));
  // LetGo gets no event, so its position has to come from the last Move, (40, 50), and not from
  // the press at (1, 1).
  const auto up = filter.LetGo();
  ASSERT_TRUE(up);
  EXPECT_EQ(up->kind, K::Release);
  EXPECT_EQ(up->position, rt::Vec2(40, 50));
  // The first LetGo ended the hold, so a second one has nothing to release.
  EXPECT_FALSE(filter.LetGo());
  EXPECT_FALSE(filter.Take(Touch(P::Up, 1, 1, 1)));  // the finger lifting later is nothing more
}

TEST(PointerFilter, FeedsTheEnginesPointer) {
  rt::Engine engine;
  PointerFilter filter;
  Feed(engine.input(), *filter.Take(Touch(P::Down, 1, 12, 34)));
  // The input applies what it was fed during a frame, so the held state and position are read only
  // after a Step.
  engine.Step(0.016f);
  EXPECT_TRUE(engine.input().pointerHeld());
  EXPECT_EQ(engine.input().pointerPosition(), rt::Vec2(12, 34));
  (void)filter.Take(Touch(P::Down, 2, 99, 99));
  // Finger 2's press in between did not take over, so finger 1's Up still yields the step that is
  // dereferenced here.
  Feed(engine.input(), *filter.Take(Touch(P::Up, 1, 13, 35)));
  engine.Step(0.016f);
  EXPECT_FALSE(engine.input().pointerHeld());
}

}  // namespace
}  // namespace quorbit::web
