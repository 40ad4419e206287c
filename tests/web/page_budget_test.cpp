// The page's frame budget on simulated frame times: the quality's parts go first, then the
// canvas's pixel ratio by halves (never below 1), and everything comes back, the ratio first,
// when there is room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "web/page_budget.h"

namespace quorbit::web {
namespace {

constexpr double kMs = 0.001;
constexpr uint32_t kQuality3 = 3;

constexpr double kDisplayPeriod = 1.0 / 60.0;

// A frame's cost at the full ratio (a base plus each part still drawn, part 0 the first to go);
// every pixel costs alike, so a lower ratio scales it by the share of pixels left. In the cases
// the program's own work is the whole cost (the frame interval is the display's period or the
// cost, whichever is longer), or, `drawnElsewhere`, all but a fixed share of it: the picture is
// drawn after the program handed it over and shows only in the interval.
struct Cost {
  double base;
  std::vector<double> parts;
  bool drawnElsewhere = false;
  double operator()(const PageBudgetState& s, double cap) const {
    double t = base;
    for (size_t i = size_t(s.partsDropped); i < parts.size(); ++i) t += parts[i];
    return t * (s.pixelRatio / cap) * (s.pixelRatio / cap);
  }
  [[nodiscard]] double Work(double cost) const { return drawnElsewhere ? 1.5 * kMs : cost; }
  [[nodiscard]] double Interval(double cost) const {
    // On time: the next display period; late: the next one after the picture is ready.
    return kDisplayPeriod * std::max(1.0, std::ceil(cost / kDisplayPeriod - 1e-9));
  }
};

// Runs `frames` frames; every (parts dropped, ratio) the page moved to, in order.
std::vector<std::pair<int, double>> RunFrames(PageBudget& budget, int frames, const Cost& cost, double cap) {
  std::vector<std::pair<int, double>> moves;
  for (int i = 0; i < frames; ++i) {
    const PageBudgetState before = budget.state();
    const double t = cost(before, cap);
    const PageBudgetState after = budget.AddFrame(cost.Work(t), cost.Interval(t), int(cost.parts.size()), kQuality3);
    if (after.partsDropped != before.partsDropped || after.pixelRatio != before.pixelRatio)
      moves.emplace_back(after.partsDropped, after.pixelRatio);
  }
  return moves;
}

struct Case {
  const char* name;
  double cap;
  Cost cost;
  int partsDropped;
  double pixelRatio;
};

class PageBudgetLadder : public ::testing::TestWithParam<Case> {};

TEST_P(PageBudgetLadder, StepsDownUntilTheFrameFitsAndStaysThere) {
  const Case& c = GetParam();
  PageBudget budget(c.cap);
  EXPECT_EQ(budget.state().pixelRatio, c.cap);
  RunFrames(budget, 900, c.cost, c.cap);
  EXPECT_EQ(budget.state().partsDropped, c.partsDropped);
  EXPECT_EQ(budget.state().pixelRatio, c.pixelRatio);
  // Settled: ten more seconds change nothing.
  EXPECT_TRUE(RunFrames(budget, 600, c.cost, c.cap).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageBudgetLadder,
    ::testing::Values(
        Case{"fits_as_chosen", 2.0, {8 * kMs, {2 * kMs, 2 * kMs, 2 * kMs}}, 0, 2.0},
        Case{"multisampling_out", 2.0, {8 * kMs, {14 * kMs, 1 * kMs, 1 * kMs}}, 1, 2.0},
        Case{"every_part_then_half_a_ratio", 2.0, {24 * kMs, {2 * kMs, 2 * kMs, 2 * kMs}}, 3, 1.5},
        Case{"down_to_ratio_one", 2.0, {40 * kMs, {10 * kMs, 5 * kMs, 5 * kMs}}, 3, 1.0},
        Case{"never_below_ratio_one", 2.0, {200 * kMs, {10 * kMs}}, 1, 1.0},
        Case{"no_ratio_below_a_cap_of_one", 1.0, {40 * kMs, {10 * kMs}}, 1, 1.0},
        Case{"one_half_step_below_a_cap_of_one_and_a_half", 1.5, {40 * kMs, {}}, 0, 1.0},
        Case{"drawn_elsewhere_fits", 2.0, {8 * kMs, {2 * kMs, 2 * kMs, 2 * kMs}, true}, 0, 2.0},
        Case{"drawn_elsewhere_multisampling_out", 2.0, {8 * kMs, {14 * kMs, 1 * kMs, 1 * kMs}, true}, 1, 2.0},
        Case{"drawn_elsewhere_down_to_ratio_one", 2.0, {40 * kMs, {10 * kMs, 5 * kMs, 5 * kMs}, true}, 3, 1.0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PageBudget, ComesBackRatioFirstThenThePartsWhenThereIsRoom) {
  PageBudget budget(2.0);
  RunFrames(budget, 900, {40 * kMs, {10 * kMs, 5 * kMs, 5 * kMs}}, 2.0);  // a heavy pour
  ASSERT_EQ(budget.state().partsDropped, 3);
  ASSERT_EQ(budget.state().pixelRatio, 1.0);
  // The heap settled: everything fits again, and comes back a step at a time.
  const auto moves = RunFrames(budget, 3000, {4 * kMs, {2 * kMs, 2 * kMs, 1 * kMs}}, 2.0);
  const std::vector<std::pair<int, double>> expected{{3, 1.5}, {3, 2.0}, {2, 2.0}, {1, 2.0}, {0, 2.0}};
  EXPECT_EQ(moves, expected);
}

TEST(PageBudget, AnotherQualityStartsAtItsFullLadder) {
  PageBudget budget(2.0);
  const Cost heavy{40 * kMs, {10 * kMs, 5 * kMs, 5 * kMs}};
  RunFrames(budget, 900, heavy, 2.0);
  ASSERT_EQ(budget.state().pixelRatio, 1.0);
  // The player picks quality 0 (no parts): the ratio is back at the cap at once.
  const PageBudgetState s = budget.AddFrame(5 * kMs, kDisplayPeriod, 0, 0);
  EXPECT_EQ(s.partsDropped, 0);
  EXPECT_EQ(s.pixelRatio, 2.0);
}

}  // namespace
}  // namespace quorbit::web
