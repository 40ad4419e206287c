#pragma once
// The numbers of an offline level that follow from its index L (counted from 0).
#include <cstdint>

namespace quorbit::level {

/// The highest level; a win there leaves the stored level as it is.
inline constexpr int32_t kLastLevel = 139;

/// The level a stored "Level" stands for: a value outside 0..139 (a damaged or edited store)
/// would pour more pairs than there are templates, or none at all.
[[nodiscard]] constexpr int32_t Clamp(int32_t stored) {
  return stored < 0 ? 0 : (stored > kLastLevel ? kLastLevel : stored);
}

/// Pairs poured and to be matched: L + 10.
[[nodiscard]] constexpr int32_t PairCount(int32_t level) { return level + 10; }
/// Time limit in seconds: L x 4 + 40.
[[nodiscard]] constexpr float MaxTimeSeconds(int32_t level) { return static_cast<float>(level * 4 + 40); }
/// Hints usable in the level: 2 plus one per five levels.
[[nodiscard]] constexpr int32_t HintCap(int32_t level) { return (level * 20 + 200) / 100; }
/// Extra-time boosts usable in the level: one per 30 seconds of its limit.
[[nodiscard]] constexpr int32_t ExtraTimeCap(int32_t level) { return (level * 4 + 40) / 30; }

}  // namespace quorbit::level
