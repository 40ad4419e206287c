#include "desktop/lens_shift.h"

#include <algorithm>
#include <cmath>

namespace quorbit::desktop {
namespace {

// Below half a pixel the shader's round() gives no shift; the margin covers the difference
// between this arithmetic and the rasteriser's interpolated coordinates.
constexpr float kUnderHalfPixel = 0.45f;

// From the centre of pixel `p` of `size` pixels, in texture units.
float FromCentre(int p, int size) { return (float(p) + 0.5f) / float(size) - 0.5f; }

// True when the shift rounds to zero on both axes at that distance from the centre. It only
// grows with either distance, so a band's farthest row stands for all of its rows.
bool NoShift(float fx, float fy, int width, int height) {
  const float r2 = fx * fx + fy * fy;
  return std::abs(fx) * r2 * kLensShift * float(width) < kUnderHalfPixel &&
         std::abs(fy) * r2 * kLensShift * float(height) < kUnderHalfPixel;
}

}  // namespace

void SplitByLensShift(int width, int height, int bandRows, std::vector<PixelBox>& still, std::vector<PixelBox>& shifted) {
  still.clear();
  shifted.clear();
  if (width <= 0 || height <= 0) return;
  bandRows = std::max(1, bandRows);
  for (int y0 = 0; y0 < height; y0 += bandRows) {
    const int rows = std::min(bandRows, height - y0);
    const float fy = std::max(std::abs(FromCentre(y0, height)), std::abs(FromCentre(y0 + rows - 1, height)));
    // The still run is centred: column c and column width - 1 - c lie as far from the middle.
    int runStart = width;
    for (int c = (width - 1) / 2; c >= 0 && NoShift(FromCentre(c, width), fy, width, height); --c) runStart = c;
    const int runEnd = width - runStart;  // one past its last column
    if (runEnd <= runStart) {
      shifted.push_back({0, y0, width, rows});
      continue;
    }
    still.push_back({runStart, y0, runEnd - runStart, rows});
    if (runStart > 0) shifted.push_back({0, y0, runStart, rows});
    if (runEnd < width) shifted.push_back({runEnd, y0, width - runEnd, rows});
  }
}

}  // namespace quorbit::desktop
