/*
 * Packs positions, rotations and vectors into a bit stream and unpacks them again. Except for raw
 * vectors, writers turn floats into integer codes with Quantize and readers turn them back with
 * Dequantize. The stream holds no ranges or bit counts, so a reader must be given the same ones,
 * in the same order, as its writer. Readers set their output only after the whole value has been
 * read and accepted. The RoundTrip functions run a writer and its reader over a temporary buffer.
 */
#include "online/stream_quantize.h"

#include <cmath>
#include <cstring>

namespace quorbit::stream {

namespace {
constexpr float kComponentLimit = 0.70710678f;  // no component but the largest exceeds 1/sqrt(2)
constexpr Range kComponent{-kComponentLimit, kComponentLimit, kRotationComponentBits};
// Three quantized components whose squares add up past this cannot come from a unit rotation.
constexpr float kMostSquares = 1.0f + 4.0f * kComponent.quantum();
}  // namespace

// Rounds to the nearest step. With kSlowVelocity the top is 126 and a step is 2/126, so 0 lies 63
// steps above -1, gets code 63 and reads back as 0.
uint32_t Quantize(float v, const Range& r) {
  const uint32_t top = r.top();
  // The negated test also catches NaN, which v <= r.min would let through to lround.
  if (!(v > r.min)) return 0;
  if (v >= r.max) return top;
  const float steps = (v - r.min) / r.quantum();
  const auto q = static_cast<uint32_t>(std::lround(steps));
  return q > top ? top : q;
}

float Dequantize(uint32_t q, const Range& r) {
  const uint32_t top = r.top();
  // In 7 bits the top is 126, but 127 can still arrive; both read as exactly r.max.
  if (q >= top) return r.max;
  return r.min + static_cast<float>(q) * r.quantum();
}

void WritePosition(rt::BitWriter& w, const rt::Vec3& p) {
  w.Write(Quantize(p.x, kPositionX), kPositionX.bits);
  w.Write(Quantize(p.y, kPositionY), kPositionY.bits);
  w.Write(Quantize(p.z, kPositionZ), kPositionZ.bits);
}

bool ReadPosition(rt::BitReader& r, rt::Vec3& p) {
  uint32_t x = 0, y = 0, z = 0;
  if (!r.Read(x, kPositionX.bits) || !r.Read(y, kPositionY.bits) || !r.Read(z, kPositionZ.bits)) return false;
  p = rt::Vec3(Dequantize(x, kPositionX), Dequantize(y, kPositionY), Dequantize(z, kPositionZ));
  return true;
}

void WriteRotation(rt::BitWriter& w, const rt::Quat& q) {
  float c[4] = {q.x, q.y, q.z, q.w};
  const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  // NaN fails the first test and infinity the second, so the division below never sees a zero or
  // non-finite length.
  if (!(length > 1e-6f) || !std::isfinite(length)) {
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
  } else {
    for (float& v : c) v /= length;
  }
  uint32_t largest = 0;
  // The strict comparison keeps the lowest index on a tie.
  for (uint32_t i = 1; i < 4; ++i)
    if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
  // q and -q are the same rotation: the largest component goes positive and is left out.
  const float sign = c[largest] < 0.0f ? -1.0f : 1.0f;
  // The index goes first because the reader needs it to know which component the three codes skip.
  w.Write(largest, 2);
  for (uint32_t i = 0; i < 4; ++i)
    if (i != largest) w.Write(Quantize(sign * c[i], kComponent), kComponent.bits);
}

bool ReadRotation(rt::BitReader& r, rt::Quat& q) {
  uint32_t largest = 0;
  if (!r.Read(largest, 2)) return false;
  float c[4] = {};
  float squares = 0.0f;
  for (uint32_t i = 0; i < 4; ++i) {
    if (i == largest) continue;
    uint32_t v = 0;
    if (!r.Read(v, kComponent.bits)) return false;
    c[i] = Dequantize(v, kComponent);
    squares += c[i] * c[i];
  }
  // The limit is about 1.0014. A real rotation's three smaller squares add up to at most 3/4
  // before rounding, while three codes at the top give 0.5 each, 1.5 in all, and are refused.
  if (squares > kMostSquares) return r.Fail();
  // Squares between 1 and the limit would put a negative number under the root; the clamp makes
  // the largest component 0, and the division below restores unit length.
  c[largest] = std::sqrt(std::max(0.0f, 1.0f - squares));
  const float length = std::sqrt(squares + c[largest] * c[largest]);
  for (float& v : c) v /= length;
  // The constructor takes w first, while c holds x, y, z, w.
  q = rt::Quat(c[3], c[0], c[1], c[2]);
  return true;
}

void WriteVector(rt::BitWriter& w, const rt::Vec3& v, const Range& range) {
  w.Write(Quantize(v.x, range), range.bits);
  w.Write(Quantize(v.y, range), range.bits);
  w.Write(Quantize(v.z, range), range.bits);
}

bool ReadVector(rt::BitReader& r, rt::Vec3& v, const Range& range) {
  uint32_t x = 0, y = 0, z = 0;
  if (!r.Read(x, range.bits) || !r.Read(y, range.bits) || !r.Read(z, range.bits)) return false;
  v = rt::Vec3(Dequantize(x, range), Dequantize(y, range), Dequantize(z, range));
  return true;
}

// One axis decides for all three: (0.1, 0, 0.2) as a velocity fits the resting range and takes 1 +
// 15 bits, but with 0.3 on any axis the whole vector moves to the slow range and takes 2 + 21. A
// NaN axis fits no range, so the vector goes out in the widest.
void WriteTieredVector(rt::BitWriter& w, const rt::Vec3& v, const Range& range, const Range& slow, const Range& resting) {
  const auto inside = [&](const Range& t) {
    const auto fits = [&](float x) { return x >= t.min && x <= t.max; };
    return fits(v.x) && fits(v.y) && fits(v.z);
  };
  if (inside(resting)) {
    w.Bool(false);
    WriteVector(w, v, resting);
    return;
  }
  const bool isSlow = inside(slow);
  w.Bool(true);
  w.Bool(!isSlow);
  WriteVector(w, v, isSlow ? slow : range);
}

bool ReadTieredVector(rt::BitReader& r, rt::Vec3& v, const Range& range, const Range& slow, const Range& resting) {
  bool moving = false, fast = false;
  if (!r.Bool(moving)) return false;
  if (!moving) return ReadVector(r, v, resting);
  return r.Bool(fast) && ReadVector(r, v, fast ? range : slow);
}

void WriteRawVector(rt::BitWriter& w, const rt::Vec3& v) {
  for (const float f : {v.x, v.y, v.z}) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    w.Write(u, 32);
  }
}

bool ReadRawVector(rt::BitReader& r, rt::Vec3& v) {
  float f[3] = {};
  for (float& x : f) {
    uint32_t u = 0;
    if (!r.Read(u, 32)) return false;
    // An exponent field of all ones marks both cases; testing the bits here keeps them out of v.
    if ((u & 0x7f800000u) == 0x7f800000u) return r.Fail();  // NaN or infinity
    std::memcpy(&x, &u, 4);
  }
  v = rt::Vec3(f[0], f[1], f[2]);
  return true;
}

float AngleBetweenDegrees(const rt::Quat& a, const rt::Quat& b) {
  const rt::Quat r = glm::conjugate(glm::normalize(a)) * glm::normalize(b);
  // This is the sine of half the angle. Near zero a cosine barely changes, so atan2 on both keeps
  // small angles exact where acos would lose them; the absolute w makes q and -q count as the same
  // rotation.
  const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  return glm::degrees(2.0f * std::atan2(s, std::fabs(r.w)));
}

namespace {
template <class W, class R>
auto RoundTrip(W write, R read) {
  // The inner block ends the writer's life before the buffer's address and size are taken for the
  // reader.
  std::vector<uint8_t> bytes;
  {
    rt::BitWriter w(bytes);
    write(w);
  }
  rt::BitReader r(bytes.data(), bytes.size());
  return read(r);
}
}  // namespace

rt::Quat RoundTripRotation(const rt::Quat& q) {
  return RoundTrip([&](rt::BitWriter& w) { WriteRotation(w, q); },
                   [](rt::BitReader& r) {
                     rt::Quat out(1, 0, 0, 0);
                     (void)ReadRotation(r, out);
                     return out;
                   });
}

rt::Vec3 RoundTripPosition(const rt::Vec3& p) {
  return RoundTrip([&](rt::BitWriter& w) { WritePosition(w, p); },
                   [](rt::BitReader& r) {
                     rt::Vec3 out(0.0f);
                     (void)ReadPosition(r, out);
                     return out;
                   });
}

rt::Vec3 RoundTripVector(const rt::Vec3& v, const Range& range) {
  return RoundTrip([&](rt::BitWriter& w) { WriteVector(w, v, range); },
                   [&](rt::BitReader& r) {
                     rt::Vec3 out(0.0f);
                     (void)ReadVector(r, out, range);
                     return out;
                   });
}

}  // namespace quorbit::stream

namespace quorbit::stream {

// The error on one axis depends on the others: x in (0.1, 0, 0) comes back as 0.1 from the resting
// range, but in (0.1, 5, 0) the widest range's step of about 0.0195 turns it into about 0.0977.
rt::Vec3 RoundTripVelocity(const rt::Vec3& v) {
  return RoundTrip([&](rt::BitWriter& w) { WriteTieredVector(w, v, kVelocity, kSlowVelocity, kRestingVelocity); },
                   [](rt::BitReader& r) {
                     rt::Vec3 out(0.0f);
                     (void)ReadTieredVector(r, out, kVelocity, kSlowVelocity, kRestingVelocity);
                     return out;
                   });
}

// The three angular ranges have nearly equal steps, about 0.033, 0.032 and 0.031, so a smaller
// range saves bits and adds no precision.
rt::Vec3 RoundTripAngularVelocity(const rt::Vec3& v) {
  return RoundTrip(
      [&](rt::BitWriter& w) { WriteTieredVector(w, v, kAngularVelocity, kSlowAngularVelocity, kRestingAngularVelocity); },
      [](rt::BitReader& r) {
        rt::Vec3 out(0.0f);
        (void)ReadTieredVector(r, out, kAngularVelocity, kSlowAngularVelocity, kRestingAngularVelocity);
        return out;
      });
}

}  // namespace quorbit::stream
