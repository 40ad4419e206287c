#pragma once
// Where the shadow map looks from and how large it is: a light-space rectangle around a box
// (the visible part of the play area), at a fixed texel size for a given box, so a map fitted
// to a long, narrow play area costs only the texels that can land on it.
#include "platform/math.h"

namespace quorbit::desktop {

struct ShadowFit {
  rt::Mat4 lightViewProj{1.0f};
  int width = 0;  // texels
  int height = 0;
};

/// The map for the box lo..hi lit along `direction` (unit length), with texels of
/// 2 * radius / maxSize, radius being half the box's diagonal rounded up to a quarter unit (so
/// the texel size does not swim as items move). Each side is a multiple of 32 texels, at most
/// `maxSize`, and the box's corners all fall inside.
[[nodiscard]] ShadowFit FitShadowMap(const rt::Vec3& lo, const rt::Vec3& hi, const rt::Vec3& direction, int maxSize);

}  // namespace quorbit::desktop
