#pragma once
// One item's block in the compact stream: which of its streamed fields the block carries (one
// bit a field, in the order the parts stream them), then those fields quantized and bit-packed,
// padded with zero bits to a whole byte. Writer and reader derive the fields from the same item
// template's flags, so the block never names them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace quorbit::stream {

/// A streamed value of an item, as the smoothing and body parts stream them.
enum class Field : uint8_t { Position, Rotation, Scale, Velocity, AngularVelocity, Gravity };

/// The fields an item streams, in order (at most one of each kind).
struct Schema {
  Field fields[6] = {};
  int count = 0;
  void Add(Field f) {
    if (count < 6) fields[count++] = f;
  }
  /// The mask with every field set.
  [[nodiscard]] uint32_t all() const { return (1u << count) - 1u; }
};

/// Every value an item can stream.
struct ItemState {
  rt::Vec3 position{0.0f};
  rt::Quat rotation{1, 0, 0, 0};
  rt::Vec3 scale{1.0f};
  rt::Vec3 velocity{0.0f};
  rt::Vec3 angularVelocity{0.0f};
  bool gravity = true;
};

/// Appends the block carrying the fields of `mask` (bit i: schema field i) of `state`.
void EncodeItemBlock(const Schema& schema, uint32_t mask, const ItemState& state, std::vector<uint8_t>& out);

/// Decodes a block: the fields it carries into `state` and their bits into `mask`. All or
/// nothing: a short, long or damaged block, or one that carries no field, changes nothing and
/// returns false.
[[nodiscard]] bool DecodeItemBlock(const Schema& schema, const uint8_t* data, size_t size, uint32_t& mask,
                                   ItemState& state);

}  // namespace quorbit::stream
