// The frame budget leaves out the costliest parts while frames run long and brings them back
// when there is room, judged from the frame times it is given (no clock, no window).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "desktop/frame_budget.h"

namespace quorbit::desktop {
namespace {

constexpr double kMs = 0.001;

// A frame's cost: a base plus what each part still drawn costs (part 0 is the first to go).
struct CostModel {
  double base;
  std::vector<double> parts;
  double operator()(int dropped) const {
    double t = base;
    for (size_t i = size_t(dropped); i < parts.size(); ++i) t += parts[i];
    return t;
  }
};

FrameBudget MakeBudget(int parts) {
  FrameBudgetSettings s;
  s.budgetSeconds = 1.0 / 60.0;
  s.parts = parts;
  return FrameBudget(s);
}

// Runs `frames` frames; returns how many times the dropped count changed.
int RunFrames(FrameBudget& budget, int frames, const std::function<double(int dropped)>& cost) {
  int changes = 0;
  for (int i = 0; i < frames; ++i)
    if (budget.AddFrame(cost(budget.dropped()))) ++changes;
  return changes;
}

struct LadderCase {
  const char* name;
  CostModel cost;
  int expectedDropped;
};

class FrameBudgetLadder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(FrameBudgetLadder, DropsTheCostliestPartsUntilTheFrameFitsAndStaysThere) {
  const LadderCase& c = GetParam();
  FrameBudget budget = MakeBudget(int(c.cost.parts.size()));
  RunFrames(budget, 600, c.cost);
  EXPECT_EQ(budget.dropped(), c.expectedDropped);
  // Settled: ten more seconds change nothing (no swinging between two steps).
  EXPECT_EQ(RunFrames(budget, 600, c.cost), 0);
  EXPECT_EQ(budget.dropped(), c.expectedDropped);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameBudgetLadder,
                         ::testing::Values(
                             // The figures are of the two-core quality-3 pour: multisampling, effects, shadows.
                             LadderCase{"fits_as_chosen", {10 * kMs, {2 * kMs, 2 * kMs, 1 * kMs}}, 0},
                             LadderCase{"one_part_out", {8 * kMs, {12 * kMs, 3 * kMs, 2 * kMs}}, 1},
                             LadderCase{"two_parts_out", {5 * kMs, {24 * kMs, 12 * kMs, 3 * kMs}}, 2},
                             LadderCase{"all_out", {10 * kMs, {24 * kMs, 12 * kMs, 11 * kMs}}, 3},
                             LadderCase{"too_slow_even_bare", {30 * kMs, {5 * kMs, 5 * kMs, 5 * kMs}}, 3},
                             LadderCase{"nothing_to_drop", {30 * kMs, {}}, 0}),
                         [](const ::testing::TestParamInfo<LadderCase>& info) { return std::string(info.param.name); });

TEST(FrameBudget, AShortSpikeDropsNothing) {
  FrameBudget budget = MakeBudget(3);
  const CostModel cost{10 * kMs, {2 * kMs, 2 * kMs, 1 * kMs}};
  int frame = 0;
  // A few long frames (a scene load, a hitch), then a handful more, inside a steady run.
  RunFrames(budget, 300, [&](int dropped) {
    ++frame;
    return (frame > 100 && frame <= 106) || (frame > 150 && frame <= 155) ? 0.1 : cost(dropped);
  });
  EXPECT_EQ(budget.dropped(), 0);
}

TEST(FrameBudget, BringsThePartsBackOneByOneWhenTheFrameGetsCheaper) {
  FrameBudget budget = MakeBudget(3);
  CostModel cost{10 * kMs, {24 * kMs, 12 * kMs, 11 * kMs}};  // a pour at quality 3
  RunFrames(budget, 600, cost);
  ASSERT_EQ(budget.dropped(), 3);
  cost = {2 * kMs, {6 * kMs, 3 * kMs, 2 * kMs}};  // the heap settled: everything fits again
  std::vector<int> seen;
  for (int i = 0; i < 1200; ++i)
    if (budget.AddFrame(cost(budget.dropped()))) seen.push_back(budget.dropped());
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
}

TEST(FrameBudget, APartThatWouldNotFitStaysOutWithoutBeingTried) {
  FrameBudget budget = MakeBudget(3);
  // Multisampling alone breaks the budget; without it the frame has much room, but not its cost.
  const CostModel cost{6 * kMs, {14 * kMs, 1 * kMs, 1 * kMs}};
  RunFrames(budget, 300, cost);
  ASSERT_EQ(budget.dropped(), 1);
  EXPECT_EQ(RunFrames(budget, 3000, cost), 0);
}

TEST(FrameBudget, AFailedReturnLearnsWhatThePartCosts) {
  FrameBudget budget = MakeBudget(1);
  // The part costs 17 ms whatever the rest costs: left out while the rest cost 10 ms, it seems to
  // scale the frame by 2.7; then the rest gets cheap, the part looks affordable and comes back,
  // too dear. Measured again, it stays out.
  std::vector<int> seen;
  for (int i = 0; i < 6000; ++i) {
    const double rest = i < 200 ? 10 * kMs : 3 * kMs;
    if (budget.AddFrame(budget.dropped() == 0 ? rest + 17 * kMs : rest)) seen.push_back(budget.dropped());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
}

TEST(FrameBudget, IgnoresTheFramesRightAfterAChange) {
  FrameBudgetSettings s;
  s.parts = 2;
  s.settleFrames = 3;
  FrameBudget budget(s);
  // Only the settle frames are slow: nothing to judge from them.
  int frame = 0;
  RunFrames(budget, 600, [&](int) { return ++frame <= 3 ? 1.0 : 5 * kMs; });
  EXPECT_EQ(budget.dropped(), 0);
}

TEST(FrameBudget, ANewLadderStartsWithEverythingIn) {
  FrameBudget budget = MakeBudget(3);
  RunFrames(budget, 600, CostModel{30 * kMs, {5 * kMs, 5 * kMs, 5 * kMs}});
  ASSERT_EQ(budget.dropped(), 3);
  budget.SetParts(2);
  EXPECT_EQ(budget.dropped(), 0);
  EXPECT_EQ(budget.parts(), 2);
  budget.SetParts(0);
  RunFrames(budget, 600, [](int) { return 1.0; });
  EXPECT_EQ(budget.dropped(), 0);
}

TEST(FrameBudget, AStillSceneGetsTheChosenLookAndAMovingOneGoesBackAtOnce) {
  FrameBudget budget = MakeBudget(3);
  const CostModel pour{10 * kMs, {24 * kMs, 12 * kMs, 11 * kMs}};
  RunFrames(budget, 600, pour);
  ASSERT_EQ(budget.dropped(), 3);
  // The heap settles: frames copy the kept picture.
  for (int i = 0; i < 30; ++i) budget.AddFrame(0.5 * kMs, false);
  EXPECT_EQ(budget.dropped(), 0);
  // It moves again: a handful of long frames and the ladder is back where it was.
  int frames = 0;
  while (budget.dropped() == 0 && frames < 100) {
    budget.AddFrame(pour(budget.dropped()));
    ++frames;
  }
  EXPECT_EQ(budget.dropped(), 3);
  EXPECT_LE(frames, 10);
}

TEST(FrameBudget, AFrameFarOverBudgetStepsDownAtEachJudgement) {
  FrameBudget budget = MakeBudget(3);
  const CostModel pour{10 * kMs, {24 * kMs, 12 * kMs, 11 * kMs}};
  int frames = 0;
  while (budget.dropped() < 3 && frames < 1000) {
    budget.AddFrame(pour(budget.dropped()));
    ++frames;
  }
  // 57 ms and 33 ms go at their first judgement of 15 frames, the 21 ms one (not far over) at
  // its second; each step is followed by 3 settling frames.
  EXPECT_EQ(budget.dropped(), 3);
  EXPECT_EQ(frames, 3 * 3 + 4 * 15);
}

// A machine far too slow for the chosen look (an eighth of a second a frame) is judged after a
// second of such frames, not after fifteen of them; a hitch shorter than that drops nothing.
TEST(FrameBudget, FramesFarOverForASecondAreJudgedBeforeTheWindowFills) {
  struct Case {
    const char* what;
    double frame;
    int framesToFirstDrop;  // settling frames included
  };
  const std::vector<Case> cases = {{"an eighth of a second", 0.125, 3 + 8},
                                   {"a fifth of a second", 0.2, 3 + 5},
                                   {"57 ms: the window fills first", 0.057, 3 + 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameBudget budget = MakeBudget(3);
    int frames = 0;
    while (budget.dropped() == 0 && frames < 100) {
      budget.AddFrame(c.frame);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesToFirstDrop);
  }
}

TEST(FrameBudget, ALargerBudgetKeepsMoreIn) {
  const CostModel cost{5 * kMs, {24 * kMs, 12 * kMs, 3 * kMs}};
  FrameBudget at60 = MakeBudget(3);
  RunFrames(at60, 600, cost);
  FrameBudgetSettings s;
  s.parts = 3;
  s.budgetSeconds = 1.0 / 20.0;
  FrameBudget at20(s);
  RunFrames(at20, 600, cost);
  EXPECT_EQ(at60.dropped(), 2);
  EXPECT_EQ(at20.dropped(), 0);
}

}  // namespace
}  // namespace quorbit::desktop
