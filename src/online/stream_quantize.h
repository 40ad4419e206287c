#pragma once
// The item stream's quantized values and the bound each one keeps between the writer's value
// and the reader's copy. Values outside a range saturate at its end, never wrap.
//
// - Positions: x in [-16, 16], y in [-4, 28], z in [-16, 16] world units (the whole online
//   stage with room to spare above it for held items), 15 bits an axis: within 0.49 mm.
// - Rotations: the three smallest components of the unit quaternion, 12 bits each, and the
//   index of the largest in 2 bits: within 0.07 degrees.
// - Linear velocity: [-40, 40] units/s an axis (drags fly at 21 units/s, the pour's push and
//   fall stay under 35), 12 bits: within 0.01 units/s. A slow body (every axis within 1 unit/s,
//   as the settling heap mostly is) goes in 7 bits an axis over [-1, 1]: within 0.008; a body
//   all but at rest (within 0.25 units/s) in 5 bits over [-0.25, 0.25]: within 0.0084.
// - Angular velocity: [-64, 64] radians/s an axis (a body's step caps its spin below 79),
//   12 bits: within 0.016 radians/s; every axis within 2 radians/s: 7 bits over [-2, 2],
//   within 0.016; within 0.5 radians/s: 5 bits over [-0.5, 0.5], within 0.017.
// A vector starts with the range it uses: 0 the finest, 10 the middle one, 11 the widest.
// - Scale: three raw 32-bit floats (exact).
#include <cstdint>

#include "platform/bits.h"
#include "platform/math.h"

namespace quorbit::stream {

/// A value range cut into 2^bits - 2 equal steps (an even count, so a symmetric range holds
/// zero exactly; the last code reads as the top too).
struct Range {
  float min;
  float max;
  int bits;
  /// The code of the range's top.
  [[nodiscard]] constexpr uint32_t top() const { return (1u << bits) - 2u; }
  /// One step.
  [[nodiscard]] constexpr float quantum() const { return (max - min) / static_cast<float>(top()); }
  /// The most a value inside the range moves by being quantized.
  [[nodiscard]] constexpr float errorBound() const { return quantum() * 0.5f; }
};

inline constexpr Range kPositionX{-16.0f, 16.0f, 15};
inline constexpr Range kPositionY{-4.0f, 28.0f, 15};
inline constexpr Range kPositionZ{-16.0f, 16.0f, 15};
inline constexpr Range kVelocity{-40.0f, 40.0f, 12};
inline constexpr Range kSlowVelocity{-1.0f, 1.0f, 7};
inline constexpr Range kRestingVelocity{-0.25f, 0.25f, 5};
inline constexpr Range kAngularVelocity{-64.0f, 64.0f, 12};
inline constexpr Range kSlowAngularVelocity{-2.0f, 2.0f, 7};
inline constexpr Range kRestingAngularVelocity{-0.5f, 0.5f, 5};
inline constexpr int kRotationComponentBits = 12;

/// Stated bounds on the distance between a value and its decoded copy (inside the ranges).
inline constexpr float kPositionErrorBound = 0.0005f;       ///< world units, per axis
inline constexpr float kRotationErrorDegrees = 0.1f;        ///< degrees
inline constexpr float kVelocityErrorBound = 0.01f;         ///< units per second, per axis
inline constexpr float kAngularVelocityErrorBound = 0.02f;  ///< radians per second, per axis

/// The step of `v` in `r` (saturating; NaN reads as the range's minimum).
[[nodiscard]] uint32_t Quantize(float v, const Range& r);
/// The value of step `q` of `r` (steps beyond the range read as its end).
[[nodiscard]] float Dequantize(uint32_t q, const Range& r);

void WritePosition(rt::BitWriter& w, const rt::Vec3& p);
[[nodiscard]] bool ReadPosition(rt::BitReader& r, rt::Vec3& p);

/// Any rotation (normalised first; a zero one goes as the identity).
void WriteRotation(rt::BitWriter& w, const rt::Quat& q);
/// A unit rotation whose largest component is positive; fails on components that cannot
/// belong to a unit rotation.
[[nodiscard]] bool ReadRotation(rt::BitReader& r, rt::Quat& q);

void WriteVector(rt::BitWriter& w, const rt::Vec3& v, const Range& range);
[[nodiscard]] bool ReadVector(rt::BitReader& r, rt::Vec3& v, const Range& range);

/// A vector in the finest of `resting`, `slow` and `range` that holds every axis (see above for
/// the bits that say which).
void WriteTieredVector(rt::BitWriter& w, const rt::Vec3& v, const Range& range, const Range& slow, const Range& resting);
[[nodiscard]] bool ReadTieredVector(rt::BitReader& r, rt::Vec3& v, const Range& range, const Range& slow,
                                    const Range& resting);

/// Raw floats (the scale); reading fails on NaN or infinity.
void WriteRawVector(rt::BitWriter& w, const rt::Vec3& v);
[[nodiscard]] bool ReadRawVector(rt::BitReader& r, rt::Vec3& v);

/// The angle between two rotations in degrees, precise for small angles too.
[[nodiscard]] float AngleBetweenDegrees(const rt::Quat& a, const rt::Quat& b);

/// What the reader gets for `q`: the decoded copy of its encoding.
[[nodiscard]] rt::Quat RoundTripRotation(const rt::Quat& q);
/// What the reader gets for `p` as a position.
[[nodiscard]] rt::Vec3 RoundTripPosition(const rt::Vec3& p);
/// What the reader gets for `v` in `range`.
[[nodiscard]] rt::Vec3 RoundTripVector(const rt::Vec3& v, const Range& range);
/// What the reader gets for `v` as a velocity, or as an angular velocity.
[[nodiscard]] rt::Vec3 RoundTripVelocity(const rt::Vec3& v);
[[nodiscard]] rt::Vec3 RoundTripAngularVelocity(const rt::Vec3& v);

}  // namespace quorbit::stream
