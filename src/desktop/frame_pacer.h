#pragma once
// Measures real frame time and sleeps to hold a target frame rate without drifting.
#include <chrono>

namespace quorbit::desktop {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  FramePacer();
  /// Seconds since the previous call (the first call measures from construction).
  [[nodiscard]] double Tick();
  /// Sleeps until the next frame is due at `targetFps` (nothing when it is 0 or less).
  void Wait(int targetFps);

 private:
  Clock::time_point last_;
  Clock::time_point deadline_;
};

/// How frames keep to the display: the swap's own wait where the display really syncs, else a
/// sleep at the display mode's refresh rate (a virtual display has no sync and some drivers take
/// a sync interval without waiting). The game's target frame rate is a ceiling on top.
class DisplayPace {
 public:
  /// The rate taken when a display mode says nothing about its refresh.
  static constexpr int kFallbackRefresh = 60;
  /// `refreshRate` 0 = unknown; `swapSyncs` = the driver took a sync interval.
  void Configure(int refreshRate, bool swapSyncs);
  /// The frame rate to keep to for a game asking `targetFps` (0 or less: no wish of its own).
  [[nodiscard]] int Rate(int targetFps) const;
  /// True when the loop must sleep to keep `Rate(targetFps)` (the swaps do not pace it).
  [[nodiscard]] bool Sleeps(int targetFps) const;
  /// Feeds one frame's interval (start to start); a synced swap that lets frames through far
  /// faster than the refresh does not wait, and sleeping takes over.
  void AddInterval(double seconds);
  /// True while swaps are trusted to wait for the display.
  [[nodiscard]] bool swapPaces() const { return swapSyncs_ && !swapDoesNotWait_; }
  [[nodiscard]] int refresh() const { return refresh_; }

 private:
  int refresh_ = kFallbackRefresh;
  bool swapSyncs_ = false;
  bool swapDoesNotWait_ = false;
  int intervals_ = 0;
  double intervalSum_ = 0.0;
};

}  // namespace quorbit::desktop
