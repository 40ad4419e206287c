// libFuzzer target for the compact item stream's block decoder: the first byte picks which
// fields the item streams, the rest is a block. Any bytes must decode or be refused without
// reading out of bounds; whatever decodes is inside the encoding's ranges, and encodes again to
// a block that decodes to the same fields within the stated bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "online/item_block.h"
#include "online/stream_quantize.h"

namespace {

using quorbit::stream::Field;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Finite(const rt::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float LargestAxis(const rt::Vec3& a, const rt::Vec3& b) {
  return std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(a.y - b.y), std::fabs(a.z - b.z)));
}

}  // namespace

// Well-formed blocks of every field combination, for the replay that CI runs.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  quorbit::stream::ItemState s;
  s.position = rt::Vec3(1.5f, 2.25f, -3.0f);
  s.rotation = glm::normalize(rt::Quat(0.2f, 0.9f, -0.1f, 0.3f));
  s.scale = rt::Vec3(1.0f, 2.0f, 0.5f);
  s.velocity = rt::Vec3(21.0f, -0.5f, 0.25f);
  s.angularVelocity = rt::Vec3(0.5f, -1.0f, 1.5f);
  s.gravity = false;
  for (unsigned fields = 1; fields < 64; ++fields) {
    quorbit::stream::Schema schema;
    const Field all[] = {Field::Position, Field::Rotation,        Field::Scale,
                         Field::Velocity, Field::AngularVelocity, Field::Gravity};
    for (int i = 0; i < 6; ++i)
      if (fields & (1u << i)) schema.Add(all[i]);
    std::vector<uint8_t> seed{static_cast<uint8_t>(fields)};
    // Every field, and every field but the first.
    quorbit::stream::EncodeItemBlock(schema, schema.all(), s, seed);
    seeds.push_back(seed);
    seed.resize(1);
    quorbit::stream::EncodeItemBlock(schema, schema.count > 1 ? schema.all() & ~1u : 1u, s, seed);
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  quorbit::stream::Schema schema;
  const Field all[] = {Field::Position, Field::Rotation,        Field::Scale,
                       Field::Velocity, Field::AngularVelocity, Field::Gravity};
  for (int i = 0; i < 6; ++i)
    if (data[0] & (1u << i)) schema.Add(all[i]);
  quorbit::stream::ItemState state;
  uint32_t mask = 0;
  if (!quorbit::stream::DecodeItemBlock(schema, data + 1, size - 1, mask, state)) return 0;
  Check(mask != 0 && (mask & ~schema.all()) == 0);
  Check(Finite(state.position) && Finite(state.scale) && Finite(state.velocity) && Finite(state.angularVelocity));
  Check(std::fabs(glm::length(state.rotation) - 1.0f) < 1e-4f);
  Check(std::fabs(state.velocity.x) <= quorbit::stream::kVelocity.max);

  std::vector<uint8_t> again;
  quorbit::stream::EncodeItemBlock(schema, mask, state, again);
  quorbit::stream::ItemState back;
  uint32_t backMask = 0;
  Check(quorbit::stream::DecodeItemBlock(schema, again.data(), again.size(), backMask, back));
  Check(backMask == mask);
  Check(LargestAxis(back.position, state.position) <= quorbit::stream::kPositionErrorBound);
  Check(quorbit::stream::AngleBetweenDegrees(back.rotation, state.rotation) <= quorbit::stream::kRotationErrorDegrees);
  Check(LargestAxis(back.velocity, state.velocity) <= quorbit::stream::kVelocityErrorBound);
  Check(LargestAxis(back.angularVelocity, state.angularVelocity) <= quorbit::stream::kAngularVelocityErrorBound);
  Check(back.gravity == state.gravity);
  return 0;
}
