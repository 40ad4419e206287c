// The real window under Xvfb: screenshots of test scenes show the 3D scene and crisp labels,
// and the quality levels change what is drawn.
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/window_fixture.h"

namespace quorbit::desktop::testing {
namespace {

TEST_F(WindowTest, ShowcaseScreenshotIsNotBlankAndShowsItsLabel) {
  engine_->LoadSceneNow("Showcase");
  ApplyQuality(*engine_, 1);
  WindowStats stats;
  const Picture p = Shoot("showcase", 3, &stats);
  ASSERT_EQ(p.width, 540);
  ASSERT_EQ(p.height, 960);
  EXPECT_EQ(stats.frames, 3);
  EXPECT_GT(LumaSpread(p, 0, 0, p.width, p.height), 20.0);
  // The label's rectangle (canvas 600 x 90 at 110 below the top, scale 0.75): white glyphs on the
  // darker background give a wide spread, and many nearly white pixels.
  const float s = 540.0f / 720.0f;
  const int lx = int(270 - 300 * s), ly = int(110 * s - 45 * s), lw = int(600 * s), lh = int(90 * s);
  EXPECT_GT(LumaSpread(p, lx, ly, lw, lh), 40.0);
  int white = 0;
  for (int y = ly; y < ly + lh; ++y)
    for (int x = lx; x < lx + lw; ++x) {
      const unsigned char* c = p.at(x, y);
      if (c[0] > 235 && c[1] > 235 && c[2] > 235) ++white;
    }
  EXPECT_GT(white, 300);
}

}  // namespace
}  // namespace quorbit::desktop::testing
