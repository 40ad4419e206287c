#pragma once
// The page's frame budget: the window's ladder (multisampling, post effects, shadows, the
// costliest first) with the canvas's pixel ratio below it. Past the last part of the quality the
// ratio steps down by halves, never below 1 (the game stays readable), and it comes back first
// when there is room. Pure logic, on frame times passed in, so tests run it on simulated time.
#include <cstdint>

#include "desktop/frame_budget.h"

namespace quorbit::web {

/// What the page draws with after a frame.
struct PageBudgetState {
  int partsDropped = 0;     ///< of the quality's parts, left out (the renderer's SetDroppedParts)
  double pixelRatio = 1.0;  ///< the canvas's pixel ratio to use
};

class PageBudget {
 public:
  /// `pixelRatioCap`: the page's own cap, already within the screen's ratio.
  explicit PageBudget(double pixelRatioCap, const desktop::FrameBudgetSettings& settings = {});

  /// One frame: the program's own work in seconds, and the time since the frame before. In a
  /// browser the drawing itself happens after the work is handed over (on the GPU, or in another
  /// process), so a frame the display had to wait for shows only as a longer interval: what the
  /// interval runs past the budget counts as the frame's too (a frame on time comes within one
  /// display period, at most the budget, of the last). Drawn at a quality with `askedParts`
  /// parts (`askedKey` tells one quality from another: another key starts the ladder afresh, at
  /// the full quality). `drewScene` is false for a frame that only copied a kept picture.
  PageBudgetState AddFrame(double workSeconds, double intervalSeconds, int askedParts, uint32_t askedKey,
                           bool drewScene = true);
  /// Another page cap (the screen's ratio changed); the steps taken stay.
  void SetPixelRatioCap(double cap);
  /// Another budget; what was learnt stays.
  void SetBudget(double seconds) { budget_.SetBudget(seconds); }
  [[nodiscard]] double budgetSeconds() const { return budget_.budgetSeconds(); }
  [[nodiscard]] const PageBudgetState& state() const { return state_; }

  /// The ratio's steps below the cap, at most (each half a step).
  static constexpr int kRatioSteps = 2;

 private:
  [[nodiscard]] double RatioAfter(int steps) const;

  desktop::FrameBudget budget_;
  double cap_ = 1.0;
  int ratioSteps_ = 0;
  uint32_t askedKey_ = ~0u;
  int askedParts_ = 0;
  PageBudgetState state_;
};

}  // namespace quorbit::web
