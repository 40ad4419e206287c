/*
 * Decodes values from a byte range, with each read passing through Need before it touches data_.
 * The wider readers build on the narrower ones, so the bounds check and the lasting failure flag
 * stay in one place. A value that was read but is not acceptable goes through Fail and stops later
 * reads just as running out of bytes does.
 */
#include "net/wire.h"

namespace net {

bool WireReader::U8(uint8_t& v) {
  if (!Need(1)) return false;
  v = data_[pos_++];
  return true;
}

bool WireReader::U16(uint16_t& v) {
  if (!Need(2)) return false;
  v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return true;
}

bool WireReader::U32(uint32_t& v) {
  if (!Need(4)) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return true;
}

bool WireReader::U64(uint64_t& v) {
  if (!Need(8)) return false;
  v = 0;
  // Widen before shifting: a byte promotes to int, and a 32-bit int cannot be shifted by 32 or
  // more.
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += 8;
  return true;
}

bool WireReader::I16(int16_t& v) {
  uint16_t u;
  if (!U16(u)) return false;
  v = static_cast<int16_t>(u);
  return true;
}

bool WireReader::I32(int32_t& v) {
  uint32_t u;
  if (!U32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool WireReader::F32(float& v) {
  uint32_t u;
  if (!U32(u)) return false;
  if ((u & 0x7f800000u) == 0x7f800000u) return Fail();
  std::memcpy(&v, &u, 4);
  return true;
}

bool WireReader::VarU32(uint32_t& v) {
  v = 0;
  for (int i = 0; i < 5; ++i) {
    uint8_t b;
    if (!U8(b)) return false;
    // The fifth byte supplies bits 28 to 31, so only its low four bits may be set.
    if (i == 4 && (b & 0xf0)) return Fail();  // more than 32 bits
    v |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return Fail();
}

bool WireReader::Bool(bool& v) {
  uint8_t b;
  if (!U8(b)) return false;
  if (b > 1) return Fail();
  v = b == 1;
  return true;
}

bool WireReader::String(std::string& s, size_t maxLength) {
  uint32_t n;
  if (!VarU32(n)) return false;
  // Checked before Bytes, so an oversized length is refused without moving past it.
  if (n > maxLength) return Fail();
  const uint8_t* p;
  if (!Bytes(p, n)) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] < 0x20 || p[i] == 0x7f) return Fail();
  s.assign(reinterpret_cast<const char*>(p), n);
  return true;
}

bool WireReader::Bytes(const uint8_t*& p, size_t n) {
  if (!Need(n)) return false;
  p = data_ + pos_;
  pos_ += n;
  return true;
}

}  // namespace net
