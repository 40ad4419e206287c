#include "desktop/frame_pacer.h"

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

}  // namespace quorbit::desktop
