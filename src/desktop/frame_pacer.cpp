#include "desktop/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace quorbit::desktop {

FramePacer::FramePacer() : last_(Clock::now()), deadline_(last_) {}

double FramePacer::Tick() {
  const Clock::time_point now = Clock::now();
  const double dt = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  return dt;
}

void FramePacer::Wait(int targetFps) {
  if (targetFps <= 0) return;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFps));
  deadline_ += period;
  const Clock::time_point now = Clock::now();
  // Running late by more than a frame: start counting afresh instead of rushing to catch up.
  if (deadline_ < now - period) deadline_ = now;
  if (deadline_ > now) std::this_thread::sleep_until(deadline_);
}

void DisplayPace::Configure(int refreshRate, bool swapSyncs) {
  refresh_ = refreshRate > 0 ? refreshRate : kFallbackRefresh;
  swapSyncs_ = swapSyncs;
  swapDoesNotWait_ = false;
  intervals_ = 0;
  intervalSum_ = 0.0;
}

int DisplayPace::Rate(int targetFps) const { return targetFps > 0 ? std::min(targetFps, refresh_) : refresh_; }

bool DisplayPace::Sleeps(int targetFps) const { return !swapPaces() || Rate(targetFps) < refresh_; }

void DisplayPace::AddInterval(double seconds) {
  // Judged once, over the first frames after the sync interval was taken.
  constexpr int kFramesJudged = 30;
  if (!swapSyncs_ || swapDoesNotWait_ || intervals_ >= kFramesJudged) return;
  intervalSum_ += seconds;
  if (++intervals_ < kFramesJudged) return;
  // Frames that come much faster than the refresh: the swap waited for nothing.
  if (intervalSum_ / intervals_ < 0.6 / refresh_) swapDoesNotWait_ = true;
}

}  // namespace quorbit::desktop
