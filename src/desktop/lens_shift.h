#pragma once
// The chromatic aberration's lens shift and the part of the picture where it moves nothing.
// On a multisampled scene the composite shifts red and blue by whole pixels, so wherever the
// shift rounds to no pixel the cheaper composite without it draws the same picture: about half
// of the screen around the centre, where the shifted reads would be eight more sample reads a
// pixel.
#include <vector>

namespace quorbit::desktop {

/// The shift in texture units at `fromCentre` (texture units from the picture's centre) is
/// fromCentre * |fromCentre|^2 * kLensShift: nothing at the centre, about two pixels in the
/// corners of a phone-sized picture.
inline constexpr float kLensShift = 0.012f;

/// A rectangle of pixels, origin bottom-left.
struct PixelBox {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelBox&) const = default;
};

/// Splits a `width` x `height` picture into boxes where the whole-pixel shift is zero for every
/// pixel (`still`) and boxes that cover the rest (`shifted`). Together they tile the picture
/// once. Rows go in bands of `bandRows`.
void SplitByLensShift(int width, int height, int bandRows, std::vector<PixelBox>& still, std::vector<PixelBox>& shifted);

}  // namespace quorbit::desktop
