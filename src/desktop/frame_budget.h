#pragma once
// Keeps frames within a time budget by leaving out the costliest parts of the picture first and
// bringing them back when there is room. Pure logic: frame times come in, the number of parts to
// leave out goes out, so it runs the same under a window, in a browser and in a test.
//
// The caller owns the ladder: part 0 is dropped first (the costliest), part 1 next, and so on;
// `dropped() == n` means parts 0..n-1 are left out. The player's chosen quality is never touched
// here: dropping is a state of the renderer, undone step by step as the machine allows.
#include <vector>

namespace quorbit::desktop {

struct FrameBudgetSettings {
  double budgetSeconds = 1.0 / 60.0;  ///< the longest a frame's work may take
  int parts = 0;                      ///< how many parts the ladder has (0: nothing to drop)
  int windowFrames = 15;              ///< frames whose median makes one judgement
  int settleFrames = 3;               ///< frames ignored after a change (new targets, new programs)
  int slowWindows = 2;                ///< judgements in a row over budget before a part goes
  double farOverShare = 1.5;          ///< a frame this many budgets long: a part goes at the first judgement
  double farOverWindowSeconds = 1.0;  ///< frames all far over for this long make a judgement before the window fills
  int roomWindows = 4;                ///< judgements in a row with room before a part comes back
  double roomShare = 0.85;            ///< room: the frame with the part back predicted within this share of the budget
  int holdWindows = 8;                ///< judgements a part stays out after coming back failed, doubling each time
  int longestHoldWindows = 240;       ///< the doubling stops here
  int quickWindowFrames = 4;          ///< after a still scene: frames judged before going back to where it was
};

class FrameBudget {
 public:
  explicit FrameBudget(const FrameBudgetSettings& settings = {});

  /// Adds one frame's work (seconds, without the wait for the display). `drewScene` is false for
  /// a frame that only copied a picture kept from before (nothing in the scene moved). Returns
  /// true when the number of parts left out changed with this frame.
  bool AddFrame(double seconds, bool drewScene = true);
  /// Parts left out now, 0..parts().
  [[nodiscard]] int dropped() const { return dropped_; }
  /// The ladder's length.
  [[nodiscard]] int parts() const { return settings_.parts; }
  /// A ladder of another length (another quality was chosen): everything back in, counted afresh.
  void SetParts(int parts);
  /// Another budget (the display's rate changed); what was learnt about the parts' costs stays.
  void SetBudget(double seconds);
  [[nodiscard]] double budgetSeconds() const { return settings_.budgetSeconds; }
  /// Everything back in, nothing learnt.
  void Reset();
  /// The typical frame (the median) of the last judgement, 0 before the first.
  [[nodiscard]] double lastJudgedSeconds() const { return lastJudged_; }

 private:
  void Judge(double frame);
  void Changed();

  FrameBudgetSettings settings_;
  int dropped_ = 0;
  int settle_ = 0;
  std::vector<double> window_;  // the frames of the judgement under way
  double windowSeconds_ = 0.0;  // their total
  bool allFarOver_ = true;      // every one of them far over the budget
  double lastJudged_ = 0.0;
  int slowInRow_ = 0;
  int roomInRow_ = 0;
  int holdLeft_ = 0;
  int nextHold_ = 0;
  bool justRaised_ = false;   // the first judgement after a part came back decides whether it stays
  bool justDropped_ = false;  // the first judgement after a part went measures what it saved
  double beforeDrop_ = 0.0;
  int stillFrames_ = 0;         // frames in a row that drew no scene
  int droppedBeforeStill_ = 0;  // where a still scene found the ladder, to go back at once if need be
  bool afterStill_ = false;
  std::vector<double> factor_;  // per part: how many times longer the frame was with it, as last measured
};

}  // namespace quorbit::desktop
