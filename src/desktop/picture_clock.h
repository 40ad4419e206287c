#pragma once
// The time the animated pictures (the menu logo's orbit) follow. They move when a screen opens
// and while the player is about, and come to rest a few seconds after the last input, so a menu
// left alone is one still picture that costs next to nothing to show. Input sets them going
// again; speeding up and slowing down are eased, so the orbit never jumps.

namespace quorbit::desktop {

class PictureClock {
 public:
  /// Seconds the pictures keep full speed after the last wake.
  static constexpr double kLively = 6.0;
  /// Seconds from full speed to rest, and from rest back to full speed.
  static constexpr double kEase = 1.5;

  /// Input came, or a new screen opened: the pictures move on (again).
  void Wake() { sinceWake_ = 0.0; }
  /// Passes `seconds` of real time; returns the pictures' time.
  double Advance(double seconds);
  /// True when the pictures stand still (their time does not move).
  [[nodiscard]] bool resting() const { return speed_ <= 0.0; }

 private:
  double time_ = 0.0;
  double sinceWake_ = 0.0;
  double speed_ = 1.0;  // 0 at rest .. 1 full speed, before easing
};

}  // namespace quorbit::desktop
