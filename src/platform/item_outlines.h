#pragma once
// The outlines and profiles the items' shapes are made of, written once: the renderer builds its
// meshes from them and the physics its convex hulls, so what a player sees is what collides.
// Profiles are (distance from the axis, height) pairs listed bottom to top; outlines are xy
// polygons. Sizes are free: both sides fit what they make into the unit box.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/math.h"

namespace rt::outlines {

inline constexpr float kPi = 3.14159265358979f;

/// The cone, and the pyramid (four sides, turned an eighth).
inline const std::vector<Vec2> kConeProfile = {{0, -1}, {1, -1}, {0, 1}};
/// The cylinder, and the hexagon (six sides, turned a twelfth).
inline const std::vector<Vec2> kCylinderProfile = {{0, -1}, {1, -1}, {1, 1}, {0, 1}};
/// Four sides around it.
inline const std::vector<Vec2> kOctahedronProfile = {{0, -1}, {1, 0}, {0, 1}};
/// A brilliant cut: pointed pavilion, girdle, crown and a flat table.
inline const std::vector<Vec2> kDiamondProfile = {{0, -1}, {1, 0.18f}, {0.64f, 0.58f}, {0, 0.58f}};
/// The prism's end: an equilateral triangle.
inline const std::vector<Vec2> kPrismOutline = {{-1.0f, -0.8660254f}, {1.0f, -0.8660254f}, {0.0f, 0.8660254f}};
/// The lightning bolt, its two notches at points 2 and 5 (the hull takes the other four).
inline const std::vector<Vec2> kBoltOutline = {{0.25f, 1.0f},  {-0.55f, -0.08f}, {-0.02f, -0.08f},
                                               {-0.3f, -1.0f}, {0.6f, 0.22f},    {0.08f, 0.22f}};
inline constexpr size_t kBoltNotches[2] = {2, 5};

/// A star of `points` tips at `outer` and as many notches at `inner`, the first tip straight up.
[[nodiscard]] inline std::vector<Vec2> StarOutline(int points, float outer, float inner) {
  std::vector<Vec2> out;
  for (int i = 0; i < points * 2; ++i) {
    const float t = 0.5f * kPi + kPi * float(i) / float(points);
    const float r = (i % 2 == 0) ? outer : inner;
    out.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return out;
}
/// The item star's tips and notches.
inline constexpr int kStarPoints = 5;
inline constexpr float kStarInner = 0.46f;

/// The heart curve at parameter t (0..2 pi), about 32 units across.
[[nodiscard]] inline Vec2 HeartPoint(float t) {
  const float x = 16.0f * std::pow(std::sin(t), 3.0f);
  const float y = 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
  return {x, y};
}

/// The drop's profile in `steps` steps from its round bottom to its tip.
[[nodiscard]] inline std::vector<Vec2> DropProfile(int steps) {
  std::vector<Vec2> out;
  for (int i = 0; i <= steps; ++i) {
    const float t = kPi - kPi * float(i) / float(steps);
    out.push_back({std::sin(t) * std::sin(0.5f * t), std::cos(t)});
  }
  return out;
}

/// An ellipsoid along x bent into an arc in the xy plane; `taper` sharpens its tips.
struct BentBody {
  float bend = 1.0f;
  float thickness = 0.5f;
  float taper = 1.0f;
  /// The point at `phi` (0..pi, tip to tip) and `theta` (around the body, counter-clockwise about +x).
  [[nodiscard]] Vec3 At(float phi, float theta) const {
    const float bendRadius = 2.0f / bend;
    const float x = -std::cos(phi);
    const float rho = thickness * std::pow(std::max(0.0f, std::sin(phi)), taper);
    const float y = rho * std::cos(theta), z = rho * std::sin(theta);
    const float a = x * bend * 0.5f;
    return {(bendRadius + y) * std::sin(a), (bendRadius + y) * std::cos(a) - bendRadius, z};
  }
};
inline constexpr BentBody kBean{1.5f, 0.46f, 0.8f};
inline constexpr BentBody kMoon{3.7f, 0.3f, 1.3f};

}  // namespace rt::outlines
