// The compact item stream's values: every quantized value stays within its stated bound of the
// writer's, saturates outside its range instead of wrapping, and a block that does not decode
// changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "online/item_block.h"
#include "online/stream_quantize.h"
#include "platform/bits.h"

namespace quorbit::stream {
namespace {

float LargestAxis(const rt::Vec3& a, const rt::Vec3& b) {
  const rt::Vec3 d = glm::abs(a - b);
  return std::max({d.x, d.y, d.z});
}

rt::Vec3 ClampedPosition(const rt::Vec3& p) {
  return {std::clamp(p.x, kPositionX.min, kPositionX.max), std::clamp(p.y, kPositionY.min, kPositionY.max),
          std::clamp(p.z, kPositionZ.min, kPositionZ.max)};
}

TEST(StreamQuantize, TheRangesKeepTheStatedBounds) {
  EXPECT_LE(kPositionX.errorBound(), kPositionErrorBound);
  EXPECT_LE(kPositionY.errorBound(), kPositionErrorBound);
  EXPECT_LE(kPositionZ.errorBound(), kPositionErrorBound);
  EXPECT_LE(kVelocity.errorBound(), kVelocityErrorBound);
  EXPECT_LE(kAngularVelocity.errorBound(), kAngularVelocityErrorBound);
  // The game's real speeds fit: drags fly at 21 units/s, the pour pushes with 750 units of force
  // for one 0.02 s step on bodies of at least 0.75 and the items fall from the spawn point.
  EXPECT_GT(kVelocity.max, 21.0f);
  EXPECT_GT(kVelocity.max, 750.0f * 0.02f / 0.75f + std::sqrt(2.0f * 9.81f * 7.0f));
}

TEST(StreamQuantize, PositionsOverTheStageAndBeyondIt) {
  const rt::Vec3 cases[] = {
      {0, 0, 0},
      {4, 0, 4},
      {-4, 0, -4},
      {4, 2.6f, -4},
      {-4.3f, 1.6f, 11},
      {4.3f, 7.2f, -11},
      {0, 12.2f, 9},
      {0, 7, 0},
      {-16, -4, -16},
      {16, 28, 16},
      {15.9999f, 27.9999f, -15.9999f},
      {0.00049f, -0.00049f, 0.0005f},
      {1e-7f, -1e-7f, 3.3333f},
      // Beyond the stage: saturate at the edge, never wrap to the other side.
      {16.001f, 0, 0},
      {-100, 0, 0},
      {0, -50, 0},
      {0, 1000, 0},
      {0, 0, 1e9f},
      {0, 0, -std::numeric_limits<float>::max()},
  };
  for (const rt::Vec3& p : cases) {
    const rt::Vec3 back = RoundTripPosition(p);
    EXPECT_LE(LargestAxis(back, ClampedPosition(p)), kPositionErrorBound)
        << p.x << ", " << p.y << ", " << p.z << " came back as " << back.x << ", " << back.y << ", " << back.z;
  }
}

TEST(StreamQuantize, VelocitiesAtAndBeyondTheirRangesSaturate) {
  const struct {
    float value;
    const Range& range;
    float bound;
  } cases[] = {
      {0.0f, kVelocity, kVelocityErrorBound},
      {21.0f, kVelocity, kVelocityErrorBound},
      {-21.0f, kVelocity, kVelocityErrorBound},
      {-31.7f, kVelocity, kVelocityErrorBound},
      {0.004f, kVelocity, kVelocityErrorBound},
      {39.999f, kVelocity, kVelocityErrorBound},
      {40.0f, kVelocity, kVelocityErrorBound},
      {-40.0f, kVelocity, kVelocityErrorBound},
      {40.01f, kVelocity, kVelocityErrorBound},
      {750.0f, kVelocity, kVelocityErrorBound},
      {-1e30f, kVelocity, kVelocityErrorBound},
      {0.0f, kAngularVelocity, kAngularVelocityErrorBound},
      {5.0f, kAngularVelocity, kAngularVelocityErrorBound},
      {-63.99f, kAngularVelocity, kAngularVelocityErrorBound},
      {64.0f, kAngularVelocity, kAngularVelocityErrorBound},
      {78.5f, kAngularVelocity, kAngularVelocityErrorBound},
      {-1000.0f, kAngularVelocity, kAngularVelocityErrorBound},
  };
  for (const auto& c : cases) {
    const rt::Vec3 v(c.value, -c.value, c.value * 0.5f);
    const rt::Vec3 back = RoundTripVector(v, c.range);
    const rt::Vec3 clamped = glm::clamp(v, rt::Vec3(c.range.min), rt::Vec3(c.range.max));
    EXPECT_LE(LargestAxis(back, clamped), c.bound) << c.value;
    // Saturated values keep their sign.
    if (std::fabs(c.value) > 1.0f) {
      EXPECT_EQ(std::signbit(back.x), std::signbit(c.value)) << c.value;
    }
  }
  // A slow body goes in the finer range, a fast one in the wide one; both keep the bounds.
  const rt::Vec3 velocities[] = {{0.004f, -0.9f, 1.0f},
                                 {-1.0f, 1.0f, -1.0f},
                                 {1.0001f, 0, 0},
                                 {0.5f, 21.0f, -0.5f},
                                 {-39.0f, 0.003f, 0.0f},
                                 {0, -60.0f, 0},
                                 // At the edges of the range of a body all but at rest.
                                 {0.25f, -0.25f, 0.1f},
                                 {0.2501f, 0, 0},
                                 {0.01f, 0.02f, -0.24f},
                                 {0.3125f, -0.3125f, 0}};
  for (const rt::Vec3& v : velocities) {
    EXPECT_LE(LargestAxis(RoundTripVelocity(v), glm::clamp(v, rt::Vec3(-40.0f), rt::Vec3(40.0f))), kVelocityErrorBound)
        << v.x << ", " << v.y << ", " << v.z;
    EXPECT_LE(LargestAxis(RoundTripAngularVelocity(v * 1.6f), glm::clamp(v * 1.6f, rt::Vec3(-64.0f), rt::Vec3(64.0f))),
              kAngularVelocityErrorBound)
        << v.x << ", " << v.y << ", " << v.z;
  }
  EXPECT_LE(LargestAxis(RoundTripVelocity(rt::Vec3(0.3f, -0.2f, 0.1f)), rt::Vec3(0.3f, -0.2f, 0.1f)),
            kSlowVelocity.errorBound());
  EXPECT_LE(LargestAxis(RoundTripVelocity(rt::Vec3(0.2f, -0.2f, 0.1f)), rt::Vec3(0.2f, -0.2f, 0.1f)),
            kRestingVelocity.errorBound());
  // Every range keeps the stated bounds.
  for (const Range& r : {kVelocity, kSlowVelocity, kRestingVelocity}) EXPECT_LE(r.errorBound(), kVelocityErrorBound);
  for (const Range& r : {kAngularVelocity, kSlowAngularVelocity, kRestingAngularVelocity})
    EXPECT_LE(r.errorBound(), kAngularVelocityErrorBound);
  // Zero is carried exactly: a body at rest reads as at rest.
  EXPECT_EQ(RoundTripVelocity(rt::Vec3(0.0f)), rt::Vec3(0.0f));
  EXPECT_EQ(RoundTripAngularVelocity(rt::Vec3(0.0f)), rt::Vec3(0.0f));
  EXPECT_EQ(RoundTripVector(rt::Vec3(0.0f), kVelocity), rt::Vec3(0.0f));
  EXPECT_EQ(RoundTripVector(rt::Vec3(0.0f), kAngularVelocity), rt::Vec3(0.0f));
  EXPECT_EQ(Quantize(std::numeric_limits<float>::quiet_NaN(), kVelocity), 0u);
}

TEST(StreamQuantize, RotationsNearEachAxisAndNearTheSignFlip) {
  const float h = std::sqrt(0.5f);
  const auto turn = [](float degrees, rt::Vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  };
  const rt::Quat cases[] = {
      rt::Quat(1, 0, 0, 0),
      rt::Quat(0, 1, 0, 0),
      rt::Quat(0, 0, 1, 0),
      rt::Quat(0, 0, 0, 1),
      rt::Quat(-1, 0, 0, 0),
      rt::Quat(0, -1, 0, 0),
      turn(0.01f, {1, 0, 0}),
      turn(179.99f, {0, 1, 0}),
      turn(180.01f, {0, 0, 1}),
      turn(90, {1, 0, 0}),
      turn(90.001f, {0, 1, 0}),
      turn(-90, {0, 0, 1}),
      // Two components of the same size: the largest is a tie.
      rt::Quat(h, h, 0, 0),
      rt::Quat(h, -h, 0, 0),
      rt::Quat(0, 0, h, -h),
      rt::Quat(0.5f, 0.5f, 0.5f, 0.5f),
      rt::Quat(0.5f, -0.5f, 0.5f, -0.5f),
      // The sign of the largest component about to flip.
      rt::Quat(0.001f, 0.99999f, 0, 0),
      rt::Quat(-0.001f, 0.99999f, 0, 0),
      rt::Quat(1e-7f, 0, 0, -1),
      rt::Quat(h + 1e-4f, h - 1e-4f, 0, 0),
      rt::Quat(h - 1e-4f, h + 1e-4f, 0, 0),
      // Not quite unit length, as a body's integration leaves them.
      rt::Quat(1.001f, 0.01f, 0, 0),
      rt::Quat(0.3f, 0.3f, 0.3f, 0.3f),
  };
  for (const rt::Quat& q : cases) {
    const rt::Quat back = RoundTripRotation(q);
    EXPECT_LE(AngleBetweenDegrees(q, back), kRotationErrorDegrees) << q.w << " " << q.x << " " << q.y << " " << q.z;
    EXPECT_NEAR(glm::length(back), 1.0f, 1e-5f);
    // A rotation and its negation are the same turn and go the same way.
    EXPECT_EQ(RoundTripRotation(-q), back);
  }
  EXPECT_EQ(RoundTripRotation(rt::Quat(0, 0, 0, 0)), rt::Quat(1, 0, 0, 0));

  std::mt19937 rng(16);
  std::normal_distribution<float> n;
  float worst = 0.0f;
  for (int i = 0; i < 200000; ++i) {
    const rt::Quat q = glm::normalize(rt::Quat(n(rng), n(rng), n(rng), n(rng)));
    worst = std::max(worst, AngleBetweenDegrees(q, RoundTripRotation(q)));
  }
  EXPECT_LE(worst, kRotationErrorDegrees);
}

TEST(BitPacking, ValuesOfAnyWidthRoundTripAndReadsPastTheEndFail) {
  std::vector<uint8_t> bytes;
  {
    rt::BitWriter w(bytes);
    w.Write(5, 3);
    w.Write(0xabcdef12u, 32);
    w.Bool(true);
    w.Write(0x3ff, 10);
  }
  EXPECT_EQ(bytes.size(), 6u);  // 46 bits
  rt::BitReader r(bytes.data(), bytes.size());
  uint32_t a = 0, b = 0, d = 0;
  bool c = false;
  ASSERT_TRUE(r.Read(a, 3) && r.Read(b, 32) && r.Bool(c) && r.Read(d, 10));
  EXPECT_EQ(a, 5u);
  EXPECT_EQ(b, 0xabcdef12u);
  EXPECT_TRUE(c);
  EXPECT_EQ(d, 0x3ffu);
  EXPECT_TRUE(r.AtPaddedEnd());
  uint32_t more = 0;
  EXPECT_FALSE(r.Read(more, 3));
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.Read(more, 1));  // failed for good
}

Schema FullSchema() {
  Schema s;
  for (Field f : {Field::Position, Field::Rotation, Field::Velocity, Field::AngularVelocity, Field::Gravity}) s.Add(f);
  return s;
}

ItemState Sample() {
  ItemState s;
  s.position = rt::Vec3(1.25f, 3.5f, -2.0f);
  s.rotation = glm::normalize(rt::Quat(0.9f, 0.1f, -0.3f, 0.2f));
  s.velocity = rt::Vec3(21.0f, -9.5f, 0.25f);
  s.angularVelocity = rt::Vec3(-3.0f, 0.0f, 12.0f);
  s.gravity = false;
  return s;
}

TEST(ItemBlock, CarriesOnlyTheFieldsOfItsMask) {
  const Schema schema = FullSchema();
  const ItemState sent = Sample();
  for (uint32_t mask = 1; mask <= schema.all(); ++mask) {
    std::vector<uint8_t> block;
    EncodeItemBlock(schema, mask, sent, block);
    ItemState got;  // what the reader held before
    const ItemState before = got;
    uint32_t gotMask = 0;
    ASSERT_TRUE(DecodeItemBlock(schema, block.data(), block.size(), gotMask, got)) << mask;
    EXPECT_EQ(gotMask, mask);
    EXPECT_LE(LargestAxis(got.position, (mask & 1) ? sent.position : before.position), kPositionErrorBound);
    EXPECT_LE(AngleBetweenDegrees(got.rotation, (mask & 2) ? sent.rotation : before.rotation), kRotationErrorDegrees);
    EXPECT_LE(LargestAxis(got.velocity, (mask & 4) ? sent.velocity : before.velocity), kVelocityErrorBound);
    EXPECT_LE(LargestAxis(got.angularVelocity, (mask & 8) ? sent.angularVelocity : before.angularVelocity),
              kAngularVelocityErrorBound);
    EXPECT_EQ(got.gravity, (mask & 16) ? sent.gravity : before.gravity);
  }
  std::vector<uint8_t> positionOnly;
  EncodeItemBlock(schema, 1, sent, positionOnly);
  EXPECT_EQ(positionOnly.size(), 7u);  // 5 + 45 bits
}

TEST(ItemBlock, ADamagedBlockChangesNothing) {
  const Schema schema = FullSchema();
  std::vector<uint8_t> good;
  EncodeItemBlock(schema, schema.all(), Sample(), good);
  std::vector<uint8_t> noFields(good.size(), 0);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> dirtyPadding = good;
  dirtyPadding.back() |= 0x80;  // 162 bits: the last byte's top bits are padding
  // Three rotation components whose squares add up to 1.5 cannot come from a unit rotation.
  std::vector<uint8_t> badRotation;
  {
    rt::BitWriter w(badRotation);
    w.Write(2, 5);
    w.Write(0, 2);
    for (int i = 0; i < 3; ++i)
      w.Write(Range{-0.70710678f, 0.70710678f, kRotationComponentBits}.top(), kRotationComponentBits);
  }
  std::vector<std::vector<uint8_t>> damaged = {{}, noFields, longer, dirtyPadding, badRotation};
  for (size_t n = 1; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  for (const auto& bytes : damaged) {
    ItemState state;
    state.position = rt::Vec3(7, 7, 7);
    uint32_t mask = 99;
    EXPECT_FALSE(DecodeItemBlock(schema, bytes.data(), bytes.size(), mask, state)) << bytes.size();
    EXPECT_EQ(state.position, rt::Vec3(7, 7, 7));
    EXPECT_EQ(mask, 99u);
  }
}

}  // namespace
}  // namespace quorbit::stream
