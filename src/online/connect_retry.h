#pragma once
// When a connection to the room service fails, is refused (the server full or busy, nobody
// answering, no room to be made) or is lost while searching, the next attempt comes after a
// growing pause: 0.5 s, 1 s, 2 s, 4 s, 8 s, 16 s, then every 30 s, for as long as the window
// since the first failure allows (no window: while the player searches). Causes no retry can
// mend (a wrong address, another protocol) end the retrying at once.
#include <string>

#include "platform/network.h"

namespace quorbit::online {

class ConnectRetry {
 public:
  /// A failed attempt at `now` (seconds); true when another attempt is planned (`windowSeconds`
  /// 0: no window).
  [[nodiscard]] bool Failed(rt::DisconnectCause cause, float now, float windowSeconds);
  /// True when the planned attempt is due (it is then no longer planned).
  [[nodiscard]] bool TakeDue(float now);
  /// The search got into a room: the next failure starts a new window with the shortest pause.
  void Succeeded();
  /// True while an attempt is planned.
  [[nodiscard]] bool waiting() const { return waiting_; }
  /// Failed attempts in the current window.
  [[nodiscard]] int failures() const { return failures_; }
  /// Whole seconds (at least 1) until the planned attempt; 0 when none is planned.
  [[nodiscard]] int SecondsLeft(float now) const;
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
