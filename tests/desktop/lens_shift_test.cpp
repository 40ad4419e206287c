// The composite without the lens shift draws only where the shader's whole-pixel shift is zero.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "desktop/lens_shift.h"

namespace quorbit::desktop {
namespace {

// The composite shader's shift at a pixel centre, in whole pixels (GLSL round: halves away from 0).
bool ShaderShiftsPixel(int x, int y, int width, int height) {
  const float fx = (float(x) + 0.5f) / float(width) - 0.5f;
  const float fy = (float(y) + 0.5f) / float(height) - 0.5f;
  const float r2 = fx * fx + fy * fy;
  return std::round(fx * r2 * kLensShift * float(width)) != 0.0f ||
         std::round(fy * r2 * kLensShift * float(height)) != 0.0f;
}

struct Size {
  int width, height, bandRows;
};

class LensSplit : public ::testing::TestWithParam<Size> {};

TEST_P(LensSplit, TilesThePictureOnceAndKeepsTheShiftOutOfTheStillBoxes) {
  const Size s = GetParam();
  std::vector<PixelBox> still, shifted;
  SplitByLensShift(s.width, s.height, s.bandRows, still, shifted);
  std::vector<int> cover(size_t(s.width) * size_t(s.height), 0);
  auto paint = [&](const std::vector<PixelBox>& boxes) {
    for (const PixelBox& b : boxes) {
      ASSERT_GE(b.x, 0);
      ASSERT_GE(b.y, 0);
      ASSERT_LE(b.x + b.w, s.width);
      ASSERT_LE(b.y + b.h, s.height);
      for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) ++cover[size_t(y) * size_t(s.width) + size_t(x)];
    }
  };
  paint(still);
  paint(shifted);
  for (int c : cover) ASSERT_EQ(c, 1);
  long stillPixels = 0;
  for (const PixelBox& b : still) {
    stillPixels += long(b.w) * b.h;
    for (int y = b.y; y < b.y + b.h; ++y)
      for (int x = b.x; x < b.x + b.w; ++x) ASSERT_FALSE(ShaderShiftsPixel(x, y, s.width, s.height)) << x << "," << y;
  }
  // The saving is real on a phone-sized picture: a third of it or more needs no shifted reads.
  // A larger picture shifts by more pixels, so less of it stands still.
  if (s.width >= 300 && s.width <= 600) {
    EXPECT_GT(double(stillPixels), 0.33 * s.width * s.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LensSplit,
                         ::testing::Values(Size{540, 960, 64}, Size{541, 961, 64}, Size{360, 640, 64},
                                           Size{1440, 2560, 64}, Size{540, 960, 1}, Size{7, 5, 64}, Size{1, 1, 64}));

TEST(LensSplit, AnEmptyPictureHasNoBoxes) {
  std::vector<PixelBox> still{{1, 2, 3, 4}}, shifted{{1, 2, 3, 4}};
  SplitByLensShift(0, 100, 64, still, shifted);
  EXPECT_TRUE(still.empty());
  EXPECT_TRUE(shifted.empty());
}

}  // namespace
}  // namespace quorbit::desktop
