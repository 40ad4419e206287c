#pragma once
// An FNV-style hash of what a picture depends on: equal inputs give equal values, so a frame
// (or a part of one) whose inputs hash the same can be kept instead of drawn again. It guards
// reuse within one run only; nothing stores its values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorbit::desktop {

struct FrameHasher {
  uint64_t h = 1469598103934665603ull;  ///< the hash so far

  /// Folds in one value.
  void Mix(uint64_t v) { h = (h ^ v) * 1099511628211ull; }

  /// Folds in raw bytes, whole 64-bit words first and the tail bytes one by one.
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      Mix(w);
    }
    for (; i < n; ++i) Mix(p[i]);
  }

  /// Folds in a plain value's bytes.
  template <class T>
  void Value(const T& v) {
    Bytes(&v, sizeof v);
  }

  /// Folds in a vector's size and its elements' bytes.
  template <class T>
  void Vector(const std::vector<T>& v) {
    Value(v.size());
    if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
  }
};

}  // namespace quorbit::desktop
