#include "desktop/picture_clock.h"

#include <algorithm>

namespace quorbit::desktop {

double PictureClock::Advance(double seconds) {
  if (!(seconds > 0.0)) return time_;
  sinceWake_ += seconds;
  const double target = sinceWake_ < kLively ? 1.0 : 0.0;
  const double step = seconds / kEase;
  const double before = speed_;
  speed_ = target > speed_ ? std::min(target, speed_ + step) : std::max(target, speed_ - step);
  // The distance moved is the eased speed's mean over the step (smoothstep on both ends).
  const auto eased = [](double s) { return s * s * (3.0 - 2.0 * s); };
  time_ += seconds * 0.5 * (eased(before) + eased(speed_));
  return time_;
}

}  // namespace quorbit::desktop
