/*
 * Puts the quality's parts and the pixel ratio's half steps on one ladder: the budget's dropped
 * count uses up the asked parts first, and only the excess lowers the ratio.
 */
#include "web/page_budget.h"

#include <algorithm>
#include <cmath>

namespace quorbit::web {

PageBudget::PageBudget(double pixelRatioCap, const desktop::FrameBudgetSettings& settings) : budget_(settings) {
  SetPixelRatioCap(pixelRatioCap);
}

void PageBudget::SetPixelRatioCap(double cap) {
  cap_ = std::max(1.0, cap);
  // A cap near 1 has fewer steps to give (none at 1).
  ratioSteps_ = std::min(kRatioSteps, int(std::ceil((cap_ - 1.0) / 0.5 - 1e-9)));
  state_.pixelRatio = RatioAfter(std::max(0, budget_.dropped() - askedParts_));
}

double PageBudget::RatioAfter(int steps) const { return std::max(1.0, cap_ - 0.5 * double(steps)); }

PageBudgetState PageBudget::AddFrame(double workSeconds, double intervalSeconds, int askedParts, uint32_t askedKey,
                                     bool drewScene) {
  // A new cap changes ratioSteps_ without telling budget_, so the differing sum is caught here on
  // the next frame.
  if (askedKey != askedKey_ || askedParts_ + ratioSteps_ != budget_.parts()) {
    askedKey_ = askedKey;
    askedParts_ = std::max(0, askedParts);
    budget_.SetParts(askedParts_ + ratioSteps_);
  }
  budget_.AddFrame(workSeconds + std::max(0.0, intervalSeconds - budget_.budgetSeconds()), drewScene);
  const int dropped = budget_.dropped();
  state_.partsDropped = std::min(dropped, askedParts_);
  // With cap 2, 3 asked parts and 4 dropped, one step is left for the ratio: 1.5.
  state_.pixelRatio = RatioAfter(std::max(0, dropped - askedParts_));
  return state_;
}

}  // namespace quorbit::web
