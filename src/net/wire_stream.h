#pragma once
// The two sides a message's Serialize runs on. A Serialize names each field once, in wire order,
// with the limit it must keep; run on a WireOut it writes the fields, on a WireIn it reads them
// back. Both sides refuse a value outside its limit, so the encoder cannot write what the decoder
// would refuse: a count that does not fit its byte, a string too long or with control characters,
// a float that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/wire.h"

namespace net {

/// Writes a message's fields after its type byte.
class WireOut {
 public:
  static constexpr bool kWriting = true;

  /// Appends to `out`. `checked` false only makes bytes a test sends to see them refused: the
  /// limits are not applied (a count that does not fit its byte is still refused).
  WireOut(std::vector<uint8_t>& out, MsgType type, bool checked = true) : w_(out), type_(type), checked_(checked) {}

  /// The message's type byte (a timed call differs from an untimed one only by it).
  [[nodiscard]] MsgType type() const { return type_; }
  /// False once a value was refused.
  [[nodiscard]] bool ok() const { return ok_; }

  /// Refuses the message unless `holds` (a limit on a value already written or about to be).
  [[nodiscard]] bool Check(bool holds) {
    if (!holds && checked_) ok_ = false;
    return ok_;
  }

  [[nodiscard]] bool U8(const uint8_t& v) {
    w_.U8(v);
    return ok_;
  }
  [[nodiscard]] bool U16(const uint16_t& v) {
    w_.U16(v);
    return ok_;
  }
  [[nodiscard]] bool U32(const uint32_t& v) {
    w_.U32(v);
    return ok_;
  }
  [[nodiscard]] bool U64(const uint64_t& v) {
    w_.U64(v);
    return ok_;
  }
  [[nodiscard]] bool I16(const int16_t& v) {
    w_.I16(v);
    return ok_;
  }
  [[nodiscard]] bool VarU32(const uint32_t& v) {
    w_.VarU32(v);
    return ok_;
  }
  [[nodiscard]] bool Bool(const bool& v) {
    w_.Bool(v);
    return ok_;
  }
  /// A float; refuses NaN and infinity, as the reader does.
  [[nodiscard]] bool F32(const float& v) { return Check(std::isfinite(v)) && (w_.F32(v), ok_); }
  /// A string of at most `maxLength` bytes with no control characters, as the reader takes.
  [[nodiscard]] bool String(const std::string& s, size_t maxLength) {
    if (!Check(s.size() <= maxLength && !HasControlCharacter(s))) return false;
    w_.String(s);
    return ok_;
  }
  /// A count of at most `max` (and at most 255) in one byte.
  [[nodiscard]] bool Count8(const size_t& n, size_t max) {
    if (n > 0xff) ok_ = false;  // would not survive the byte, checked or not
    if (!Check(n <= max)) return false;
    w_.U8(static_cast<uint8_t>(n));
    return ok_;
  }
  /// `n` bytes of a fixed-size field.
  [[nodiscard]] bool Fixed(const uint8_t* p, size_t n) {
    w_.Bytes(p, n);
    return ok_;
  }
  /// The bytes that make up the rest of the message.
  [[nodiscard]] bool Rest(const uint8_t* const& p, const size_t& n) {
    if (n) w_.Bytes(p, n);
    return ok_;
  }

 private:
  [[nodiscard]] static bool HasControlCharacter(const std::string& s) {
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7f) return true;
    return false;
  }
  WireWriter w_;
  MsgType type_;
  bool checked_;
  bool ok_ = true;
};

/// Reads a message's fields after its type byte; every read is bounds-checked.
class WireIn {
 public:
  static constexpr bool kWriting = false;

  /// Reads `size` bytes at `data`: the message after its type byte `type`.
  WireIn(const uint8_t* data, size_t size, MsgType type) : r_(data, size), type_(type) {}

  [[nodiscard]] MsgType type() const { return type_; }
  [[nodiscard]] bool ok() const { return r_.ok(); }
  /// True when every byte was read and nothing failed.
  [[nodiscard]] bool AtEnd() const { return r_.AtEnd(); }

  /// Refuses the message unless `holds` (a limit on a value just read).
  [[nodiscard]] bool Check(bool holds) { return holds ? r_.ok() : r_.Fail(); }

  [[nodiscard]] bool U8(uint8_t& v) { return r_.U8(v); }
  [[nodiscard]] bool U16(uint16_t& v) { return r_.U16(v); }
  [[nodiscard]] bool U32(uint32_t& v) { return r_.U32(v); }
  [[nodiscard]] bool U64(uint64_t& v) { return r_.U64(v); }
  [[nodiscard]] bool I16(int16_t& v) { return r_.I16(v); }
  [[nodiscard]] bool VarU32(uint32_t& v) { return r_.VarU32(v); }
  [[nodiscard]] bool Bool(bool& v) { return r_.Bool(v); }
  [[nodiscard]] bool F32(float& v) { return r_.F32(v); }
  [[nodiscard]] bool String(std::string& s, size_t maxLength) { return r_.String(s, maxLength); }
  [[nodiscard]] bool Count8(size_t& n, size_t max) {
    uint8_t b = 0;
    if (!r_.U8(b)) return false;
    n = b;
    return Check(n <= max);
  }
  [[nodiscard]] bool Fixed(uint8_t* p, size_t n) {
    const uint8_t* src = nullptr;
    if (!r_.Bytes(src, n)) return false;
    std::memcpy(p, src, n);
    return true;
  }
  /// Points at every byte left.
  [[nodiscard]] bool Rest(const uint8_t*& p, size_t& n) {
    n = r_.remaining();
    return r_.Bytes(p, n);
  }

 private:
  WireReader r_;
  MsgType type_;
};

}  // namespace net
