#include "net/link_conditioner.h"

#include <algorithm>

namespace net {

namespace {
// A reliable packet "lost" on the way is resent by the transport; model it as one resend late.
constexpr int64_t kResendDelayUs = 50'000;
}  // namespace

bool LinkConditioner::Push(HeldPacket p, int64_t nowUs) {
  int64_t delay = static_cast<int64_t>(std::max(0, settings_.lagMs)) * 1000;
  if (settings_.jitterMs > 0) {
    std::uniform_int_distribution<int64_t> jitter(0, static_cast<int64_t>(settings_.jitterMs) * 1000);
    delay += jitter(rng_);
  }
  if (settings_.lossPercent > 0) {
    std::uniform_real_distribution<float> roll(0.0f, 100.0f);
    if (roll(rng_) < settings_.lossPercent) {
      if (!p.reliable) return false;
      delay += kResendDelayUs + 2 * delay;
    }
  }
  p.dueUs = std::max(nowUs + delay, lastDueUs_);
  lastDueUs_ = p.dueUs;
  queue_.push_back(std::move(p));
  return true;
}

}  // namespace net
