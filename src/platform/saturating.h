#pragma once
// Counters kept in the preferences store grow by whole steps; a stored value near the limits
// of a 32-bit integer must stop there rather than overflow (signed overflow is undefined).
#include <cstdint>
#include <limits>

namespace rt {

/// a + b, held at the int32 limits instead of wrapping.
[[nodiscard]] constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace rt
