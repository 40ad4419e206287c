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

}  // namespace quorbit::desktop
