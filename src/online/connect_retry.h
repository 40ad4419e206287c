#pragma once
// When a connection to the room service fails or is refused (the server full or busy, nobody
// answering), the next attempt comes after a growing pause: 0.5 s, 1 s, 2 s, 4 s, then every
// 8 s, until the window since the first failure is over. Causes no retry can mend (a wrong
// address, another protocol) end the retrying at once.
#include <string>

#include "platform/network.h"

namespace quorbit::online {

class ConnectRetry {
 public:
  /// A failed attempt at `now` (seconds); true when another attempt is planned.
  bool Failed(rt::DisconnectCause cause, float now, float windowSeconds);
  /// True when the planned attempt is due (it is then no longer planned).
  bool TakeDue(float now);
  /// An attempt got through: the next failure starts a new window.
  void Succeeded();
  /// True while an attempt is planned.
  [[nodiscard]] bool waiting() const { return waiting_; }
  /// Failed attempts in the current window.
  [[nodiscard]] int failures() const { return failures_; }
  /// For the status line while an attempt is planned: "  RETRYING IN 3 S", else empty.
  [[nodiscard]] std::string StatusText(float now) const;
  /// True for causes that a later attempt may not meet again.
  [[nodiscard]] static bool Retryable(rt::DisconnectCause cause);

 private:
  float firstFailureAt_ = 0.0f;
  float nextAt_ = 0.0f;
  int failures_ = 0;
  bool waiting_ = false;
};

}  // namespace quorbit::online
