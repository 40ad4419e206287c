/*
 * Packs and unpacks one item's streamed fields: a mask of schema.count bits, then the fields whose
 * bits are set, in schema order. Fields carry no tag or length, so both switches must use the same
 * format and constants for a field; a difference would shift every bit read after it.
 */
#include "online/item_block.h"

#include "online/stream_quantize.h"
#include "platform/bits.h"

namespace quorbit::stream {

void EncodeItemBlock(const Schema& schema, uint32_t mask, const ItemState& state, std::vector<uint8_t>& out) {
  rt::BitWriter w(out);
  // With three schema fields and mask 0b101, three mask bits are written, then fields 0 and 2.
  w.Write(mask, schema.count);
  for (int i = 0; i < schema.count; ++i) {
    if (!(mask & (1u << i))) continue;
    switch (schema.fields[i]) {
      case Field::Position: WritePosition(w, state.position); break;
      case Field::Rotation: WriteRotation(w, state.rotation); break;
      case Field::Scale: WriteRawVector(w, state.scale); break;
      case Field::Velocity: WriteTieredVector(w, state.velocity, kVelocity, kSlowVelocity, kRestingVelocity); break;
      case Field::AngularVelocity:
        WriteTieredVector(w, state.angularVelocity, kAngularVelocity, kSlowAngularVelocity, kRestingAngularVelocity);
        break;
      case Field::Gravity: w.Bool(state.gravity); break;
    }
  }
  w.Finish();
}

bool DecodeItemBlock(const Schema& schema, const uint8_t* data, size_t size, uint32_t& mask, ItemState& state) {
  if (schema.count <= 0 || !data) return false;
  rt::BitReader r(data, size);
  uint32_t got = 0;
  if (!r.Read(got, schema.count) || got == 0) return false;
  // Decoding fills a copy that starts from the caller's state, so fields the block omits keep
  // their values and a failure halfway leaves the caller's state as it was.
  ItemState s = state;
  for (int i = 0; i < schema.count; ++i) {
    if (!(got & (1u << i))) continue;
    bool ok = false;
    switch (schema.fields[i]) {
      case Field::Position: ok = ReadPosition(r, s.position); break;
      case Field::Rotation: ok = ReadRotation(r, s.rotation); break;
      case Field::Scale: ok = ReadRawVector(r, s.scale); break;
      case Field::Velocity: ok = ReadTieredVector(r, s.velocity, kVelocity, kSlowVelocity, kRestingVelocity); break;
      case Field::AngularVelocity:
        ok = ReadTieredVector(r, s.angularVelocity, kAngularVelocity, kSlowAngularVelocity, kRestingAngularVelocity);
        break;
      case Field::Gravity: ok = r.Bool(s.gravity); break;
    }
    if (!ok) return false;
  }
  // Catches a block whose size does not match what its mask calls for, even though each field was
  // read.
  if (!r.AtPaddedEnd()) return false;
  mask = got;
  state = s;
  return true;
}

}  // namespace quorbit::stream
