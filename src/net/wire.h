#pragma once
// Byte-level encoding of the room service's messages: a growing writer and a bounds-checked
// reader. Little-endian fixed-size values, LEB128 varints, length-prefixed strings. The reader
// never reads past its buffer: the first failed read makes every later read fail too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace net {

/// Appends encoded values to a byte vector.
class WireWriter {
 public:
  /// Appends to `out`.
  explicit WireWriter(std::vector<uint8_t>& out) : out_(out) {}
  /// One byte.
  void U8(uint8_t v) { out_.push_back(v); }
  /// Two bytes, little-endian.
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  /// Four bytes, little-endian.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  /// Eight bytes, little-endian.
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  /// A signed 16-bit value.
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  /// A signed 32-bit value (fixed four bytes).
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  /// A 32-bit float (its bit pattern).
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  /// An unsigned LEB128 varint (1 to 5 bytes).
  void VarU32(uint32_t v) {
    while (v >= 0x80) {
      U8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    U8(static_cast<uint8_t>(v));
  }
  /// A bool as one byte 0/1.
  void Bool(bool b) { U8(b ? 1 : 0); }
  /// A varint length followed by the bytes.
  void String(std::string_view s) {
    VarU32(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  /// Raw bytes.
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  /// Bytes written so far (the whole vector).
  [[nodiscard]] size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

/// Reads encoded values from a byte range; every read is checked against the end.
class WireReader {
 public:
  /// Reads `size` bytes at `data`.
  WireReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  /// Reads a whole vector.
  explicit WireReader(const std::vector<uint8_t>& v) : WireReader(v.data(), v.size()) {}

  // Each read returns false (and leaves the reader failed) when the bytes run out.
  /// One byte.
  [[nodiscard]] bool U8(uint8_t& v);
  /// Two bytes, little-endian.
  [[nodiscard]] bool U16(uint16_t& v);
  /// Four bytes, little-endian.
  [[nodiscard]] bool U32(uint32_t& v);
  /// Eight bytes, little-endian.
  [[nodiscard]] bool U64(uint64_t& v);
  /// A signed 16-bit value.
  [[nodiscard]] bool I16(int16_t& v);
  /// A signed 32-bit value.
  [[nodiscard]] bool I32(int32_t& v);
  /// A float; fails on NaN or infinity (no game value is ever one).
  [[nodiscard]] bool F32(float& v);
  /// A varint; fails when longer than 5 bytes or above 32 bits.
  [[nodiscard]] bool VarU32(uint32_t& v);
  /// A bool; fails on a byte other than 0 or 1.
  [[nodiscard]] bool Bool(bool& v);
  /// A string of at most `maxLength` bytes with no control characters.
  [[nodiscard]] bool String(std::string& s, size_t maxLength);
  /// `n` raw bytes: points into the buffer.
  [[nodiscard]] bool Bytes(const uint8_t*& p, size_t n);
  /// Marks the reader failed (a value was read but is outside its limits).
  bool Fail() {
    failed_ = true;
    return false;
  }

  /// True while no read has failed.
  [[nodiscard]] bool ok() const { return !failed_; }
  /// True when every byte was read and nothing failed.
  [[nodiscard]] bool AtEnd() const { return !failed_ && pos_ == size_; }
  /// Bytes left.
  [[nodiscard]] size_t remaining() const { return failed_ ? 0 : size_ - pos_; }
  /// Read position.
  [[nodiscard]] size_t position() const { return pos_; }

 private:
  bool Need(size_t n) {
    if (failed_ || n > size_ - pos_) {
      failed_ = true;
      return false;
    }
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace net
