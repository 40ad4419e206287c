/*
 * Keeps at most one planned attempt, from a failure count and the times callers pass in: a failure
 * plans it, a poll takes it once, and success clears the count.
 */
#include "online/connect_retry.h"

#include <algorithm>
#include <cmath>

namespace quorbit::online {

namespace {
constexpr float kFirstPauseSeconds = 0.5f;
constexpr float kLongestPauseSeconds = 30.0f;
}  // namespace

bool ConnectRetry::Retryable(rt::DisconnectCause cause) {
  switch (cause) {
    case rt::DisconnectCause::ExceptionOnConnect:
    case rt::DisconnectCause::ServerTimeout:
    case rt::DisconnectCause::MaxCcuReached:
    case rt::DisconnectCause::DisconnectByServerLogic: return true;
    default: return false;
  }
}

bool ConnectRetry::Failed(rt::DisconnectCause cause, float now, float windowSeconds) {
  waiting_ = false;
  if (!Retryable(cause)) return false;
  if (failures_ == 0) firstFailureAt_ = now;
  ++failures_;
  // Doubles per failure up to the cap: the third gives 0.5 * 4 = 2 s, the seventh 30 s instead of
  // 32.
  const float pause = std::min(kLongestPauseSeconds,
                               kFirstPauseSeconds * std::pow(2.0f, static_cast<float>(failures_ - 1)));
  // Measured to the next attempt's start: with a 10 s window, a fifth failure at 8 s would retry
  // at 16 s, so none is planned.
  if (windowSeconds > 0.0f && now + pause - firstFailureAt_ > windowSeconds) return false;
  nextAt_ = now + pause;
  waiting_ = true;
  return true;
}

bool ConnectRetry::TakeDue(float now) {
  if (!waiting_ || now < nextAt_) return false;
  waiting_ = false;
  return true;
}

void ConnectRetry::Succeeded() {
  failures_ = 0;
  waiting_ = false;
}

int ConnectRetry::SecondsLeft(float now) const {
  return waiting_ ? std::max(1, static_cast<int>(std::ceil(nextAt_ - now))) : 0;
}

std::string ConnectRetry::StatusText(float now) const {
  if (!waiting_) return {};
  return "  RETRYING IN " + std::to_string(SecondsLeft(now)) + " S";
}

}  // namespace quorbit::online
