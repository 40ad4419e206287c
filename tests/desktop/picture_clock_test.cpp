// The animated pictures' clock: full speed while the player is about, an eased stop a few
// seconds after the last wake, an eased start at the next one; real time is passed in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "desktop/picture_clock.h"

namespace quorbit::desktop {
namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Played {
  std::vector<double> times;  // the pictures' time after each frame
  double Step(int i) const { return times[size_t(i)] - times[size_t(i) - 1]; }
};

// Frames of 1/60 s for `seconds`, with wakes at the given seconds.
Played Play(double seconds, const std::vector<double>& wakes) {
  PictureClock clock;
  Played r;
  r.times.push_back(clock.Advance(0.0));
  size_t next = 0;
  for (int i = 1; i * kFrame <= seconds + 1e-9; ++i) {
    if (next < wakes.size() && i * kFrame >= wakes[next]) {
      clock.Wake();
      ++next;
    }
    r.times.push_back(clock.Advance(kFrame));
  }
  return r;
}

TEST(PictureClock, MovesAtFullSpeedThenRestsWithoutAJump) {
  struct Case {
    const char* what;
    double seconds;
    std::vector<double> wakes;
    double stillFrom;  // seconds after which the time no longer moves (< 0: it still moves at the end)
  };
  const double rest = PictureClock::kLively + PictureClock::kEase;
  const std::vector<Case> cases = {
      {"left alone", 12.0, {}, rest},
      {"woken while moving", 14.0, {4.0}, 4.0 + rest},
      {"woken at rest", 20.0, {10.0}, 10.0 + rest},
      {"woken often", 20.0, {2, 5, 8, 11, 14, 17}, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Played r = Play(c.seconds, c.wakes);
    const int frames = int(r.times.size()) - 1;
    for (int i = 1; i <= frames; ++i) {
      const double at = i * kFrame;
      // Never faster than real time, and eased: no step differs much from the one before.
      EXPECT_LE(r.Step(i), kFrame + 1e-9);
      if (i > 1) {
        EXPECT_LE(std::abs(r.Step(i) - r.Step(i - 1)), 0.05 * kFrame) << "at " << at;
      }
      if (c.stillFrom >= 0 && at > c.stillFrom + 3 * kFrame) {
        EXPECT_EQ(r.Step(i), 0.0) << "at " << at;
      }
      if (at < PictureClock::kLively - 0.5) {
        EXPECT_NEAR(r.Step(i), kFrame, 1e-9) << "at " << at;
      }
    }
    if (c.stillFrom < 0) {
      EXPECT_NEAR(r.Step(frames), kFrame, 1e-9);
    }
  }
}

TEST(PictureClock, AWakeAtRestComesBackToFullSpeedAfterTheEase) {
  PictureClock clock;
  for (int i = 0; i < 600; ++i) clock.Advance(kFrame);
  EXPECT_TRUE(clock.resting());
  const double atRest = clock.Advance(kFrame);
  EXPECT_EQ(clock.Advance(kFrame), atRest);
  clock.Wake();
  EXPECT_GT(clock.Advance(kFrame), atRest);
  EXPECT_FALSE(clock.resting());
  for (int i = 0; i * kFrame < PictureClock::kEase; ++i) clock.Advance(kFrame);
  const double before = clock.Advance(kFrame);
  EXPECT_NEAR(clock.Advance(kFrame) - before, kFrame, 1e-9);
  // Time that does not pass moves nothing.
  EXPECT_EQ(clock.Advance(0.0), clock.Advance(-1.0));
}

}  // namespace
}  // namespace quorbit::desktop
