#pragma once
// Vector math for the game and the runtime: GLM types plus the few named rules the game needs.
#include <algorithm>
#include <cmath>

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rt {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // glm stores (w, x, y, z); the wire order x, y, z, w is the stream's job
using Mat4 = glm::mat4;

/// RGBA colour, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

/// Clamps x into 0..1.
[[nodiscard]] inline float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

/// Linear interpolation with t clamped to 0..1.
[[nodiscard]] inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
[[nodiscard]] inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }

/// Rotation from Euler angles in degrees, applied about z, then x, then y.
[[nodiscard]] inline Quat EulerDegrees(const Vec3& deg) {
  const Vec3 r = glm::radians(deg);
  return glm::angleAxis(r.y, Vec3(0, 1, 0)) * glm::angleAxis(r.x, Vec3(1, 0, 0)) * glm::angleAxis(r.z, Vec3(0, 0, 1));
}

/// Normalised linear interpolation along the shorter arc, t clamped to 0..1.
[[nodiscard]] inline Quat Nlerp(const Quat& a, Quat b, float t) {
  t = Clamp01(t);
  if (glm::dot(a, b) < 0.0f) b = -b;
  const Quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return len > 0.0f ? Quat(q.w / len, q.x / len, q.y / len, q.z / len) : Quat(1, 0, 0, 0);
}

/// Moves `current` towards `target` by at most `maxDelta`.
[[nodiscard]] inline Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  const Vec3 d = target - current;
  const float len = glm::length(d);
  if (len <= maxDelta || len == 0.0f) return target;
  return current + d / len * maxDelta;
}

/// Angle between two rotations in degrees.
[[nodiscard]] inline float AngleDegrees(const Quat& a, const Quat& b) {
  const float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
  return glm::degrees(2.0f * std::acos(d));
}

/// Rotates `current` towards `target` by at most `maxDegrees`.
[[nodiscard]] inline Quat RotateTowards(const Quat& current, const Quat& target, float maxDegrees) {
  const float angle = AngleDegrees(current, target);
  if (angle <= maxDegrees || angle == 0.0f) return target;
  Quat t = target;
  if (glm::dot(current, t) < 0.0f) t = -t;
  return glm::slerp(current, t, maxDegrees / angle);
}

/// Length of a vector, with a zero vector normalised to zero rather than NaN.
[[nodiscard]] inline Vec3 NormalizedOrZero(const Vec3& v) {
  const float len = glm::length(v);
  return len > 0.0f ? v / len : Vec3(0.0f);
}

}  // namespace rt
