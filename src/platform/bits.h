#pragma once
// Bit packing for compact network encodings: a writer that appends values of any width to a
// byte vector (least significant bit first) and a bounds-checked reader that fails, and stays
// failed, on the first read past its end.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

/// Appends values of 1 to 32 bits to a byte vector.
class BitWriter {
 public:
  /// Appends to `out`; Finish() pads the last byte.
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  ~BitWriter() { Finish(); }
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  /// The low `bits` bits of `value` (1..32).
  void Write(uint32_t value, int bits) {
    if (bits <= 0) return;
    if (bits < 32) value &= (1u << bits) - 1u;
    scratch_ |= static_cast<uint64_t>(value) << count_;
    count_ += bits;
    written_ += static_cast<size_t>(bits);
    while (count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(scratch_));
      scratch_ >>= 8;
      count_ -= 8;
    }
  }
  /// One bit.
  void Bool(bool b) { Write(b ? 1u : 0u, 1); }
  /// Pads the last byte with zero bits.
  void Finish() {
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(scratch_));
    scratch_ = 0;
    count_ = 0;
  }
  /// Bits written so far.
  [[nodiscard]] size_t bitsWritten() const { return written_; }

 private:
  std::vector<uint8_t>& out_;
  uint64_t scratch_ = 0;
  int count_ = 0;
  size_t written_ = 0;
};

/// Reads values of 1 to 32 bits; never reads past its buffer.
class BitReader {
 public:
  /// Reads `size` bytes at `data`.
  BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}

  /// The next `bits` bits (1..32); false, leaving the reader failed, when they run out.
  [[nodiscard]] bool Read(uint32_t& value, int bits) {
    value = 0;
    if (failed_ || bits <= 0 || bits > 32 || static_cast<size_t>(bits) > bits_ - pos_) return Fail();
    for (int i = 0; i < bits;) {
      const size_t byte = pos_ >> 3;
      const int offset = static_cast<int>(pos_ & 7);
      const int take = Min(8 - offset, bits - i);
      const uint32_t chunk = (static_cast<uint32_t>(data_[byte]) >> offset) & ((1u << take) - 1u);
      value |= chunk << i;
      i += take;
      pos_ += static_cast<size_t>(take);
    }
    return true;
  }
  /// One bit.
  [[nodiscard]] bool Bool(bool& b) {
    uint32_t v = 0;
    const bool got = Read(v, 1);
    b = v != 0;
    return got;
  }
  /// Marks the reader failed (a value read is outside its limits).
  bool Fail() {
    failed_ = true;
    return false;
  }
  /// True while no read failed.
  [[nodiscard]] bool ok() const { return !failed_; }
  /// True when nothing failed and only the zero padding of the last byte is left.
  [[nodiscard]] bool AtPaddedEnd() const {
    if (failed_ || bits_ - pos_ >= 8) return false;
    for (size_t p = pos_; p < bits_; ++p)
      if ((data_[p >> 3] >> (p & 7)) & 1u) return false;
    return true;
  }

 private:
  static int Min(int a, int b) { return a < b ? a : b; }
  const uint8_t* data_;
  size_t bits_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace rt
