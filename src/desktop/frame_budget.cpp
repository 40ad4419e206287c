#include "desktop/frame_budget.h"

#include <algorithm>

namespace quorbit::desktop {

FrameBudget::FrameBudget(const FrameBudgetSettings& settings) : settings_(settings) { SetParts(settings.parts); }

void FrameBudget::SetParts(int parts) {
  settings_.parts = std::max(0, parts);
  factor_.assign(size_t(settings_.parts), 1.0);
  dropped_ = 0;
  holdLeft_ = 0;
  nextHold_ = settings_.holdWindows;
  justRaised_ = justDropped_ = afterStill_ = false;
  droppedBeforeStill_ = stillFrames_ = 0;
  lastJudged_ = 0.0;
  Changed();
}

void FrameBudget::Reset() { SetParts(settings_.parts); }

void FrameBudget::SetBudget(double seconds) {
  if (seconds > 0.0) settings_.budgetSeconds = seconds;
}

void FrameBudget::Changed() {
  settle_ = settings_.settleFrames;
  window_.clear();
  windowSeconds_ = 0.0;
  allFarOver_ = true;
  slowInRow_ = roomInRow_ = 0;
}

bool FrameBudget::AddFrame(double seconds, bool drewScene) {
  if (!drewScene) {
    // A still scene is drawn once and then copied: whatever it costs, the chosen look fits. The
    // parts come back at once; if the scene then moves and the frames run long again, the ladder
    // goes straight back to where it was.
    if (++stillFrames_ >= std::max(1, settings_.windowFrames) && dropped_ > 0) {
      droppedBeforeStill_ = std::max(droppedBeforeStill_, dropped_);
      dropped_ = 0;
      afterStill_ = true;
      justRaised_ = justDropped_ = false;
      Changed();
      return true;
    }
    return false;
  }
  stillFrames_ = 0;
  if (settle_ > 0) {
    --settle_;
    return false;
  }
  window_.push_back(std::max(0.0, seconds));
  windowSeconds_ += std::max(0.0, seconds);
  allFarOver_ = allFarOver_ && seconds > settings_.farOverShare * settings_.budgetSeconds;
  const int length = afterStill_ ? settings_.quickWindowFrames : settings_.windowFrames;
  // Frames that all run far over for a whole second are no hitch: fifteen frames of an eighth
  // of a second would keep a look the machine cannot draw on screen for two seconds a step.
  const bool slowSecond = allFarOver_ && windowSeconds_ >= settings_.farOverWindowSeconds;
  if (int(window_.size()) < std::max(1, length) && !slowSecond) return false;
  // The median, not the mean: a few hitches (a scene load, a page fault) say nothing of the
  // frame's steady cost.
  const auto middle = window_.begin() + std::ptrdiff_t(window_.size() / 2);
  std::nth_element(window_.begin(), middle, window_.end());
  const double typical = *middle;
  window_.clear();
  windowSeconds_ = 0.0;
  allFarOver_ = true;
  lastJudged_ = typical;
  const int before = dropped_;
  Judge(typical);
  return dropped_ != before;
}

void FrameBudget::Judge(double frame) {
  const double budget = settings_.budgetSeconds;
  const bool over = frame > budget;
  if (afterStill_) {
    afterStill_ = false;
    const int back = droppedBeforeStill_;
    droppedBeforeStill_ = 0;
    if (over && back > dropped_) {
      dropped_ = back;
      Changed();
      return;
    }
  }
  if (justDropped_) {
    justDropped_ = false;
    // As a factor, not a time: a part's cost grows and shrinks with what the frame draws.
    factor_[size_t(dropped_ - 1)] = std::max(1.0, beforeDrop_ / std::max(frame, 1e-6));
  }
  if (justRaised_) {
    justRaised_ = false;
    if (over) {
      // The part came back too early: out again, what it costs measured afresh, and it waits
      // longer before the next try.
      beforeDrop_ = frame;
      ++dropped_;
      justDropped_ = true;
      holdLeft_ = nextHold_;
      nextHold_ = std::min(nextHold_ * 2, settings_.longestHoldWindows);
      Changed();
      return;
    }
    nextHold_ = settings_.holdWindows;
  }
  if (holdLeft_ > 0) --holdLeft_;
  if (over) {
    roomInRow_ = 0;
    // Far over (a pour at a quality this machine cannot draw): no second look before acting.
    const bool farOver = frame > budget * settings_.farOverShare;
    if ((++slowInRow_ >= settings_.slowWindows || farOver) && dropped_ < settings_.parts) {
      beforeDrop_ = frame;
      ++dropped_;
      justDropped_ = true;
      Changed();
    }
    return;
  }
  slowInRow_ = 0;
  if (dropped_ == 0 || holdLeft_ > 0) {
    roomInRow_ = 0;
    return;
  }
  // Room: the frame as it is, times what the part last cost, still fits with a margin.
  const double predicted = frame * factor_[size_t(dropped_ - 1)];
  if (predicted > budget * settings_.roomShare) {
    roomInRow_ = 0;
    return;
  }
  if (++roomInRow_ >= settings_.roomWindows) {
    --dropped_;
    justRaised_ = true;
    Changed();
  }
}

}  // namespace quorbit::desktop
