#pragma once
// The simulated ad network's identifier formats:
//   application  qads-app-<16 lowercase hex>~<10 digits>    e.g. qads-app-3f9a0c1d2e4b5a67~0123456789
//   ad unit      qads-unit-<16 lowercase hex>/<10 digits>   e.g. qads-unit-3f9a0c1d2e4b5a67/9876543210
// The hex part names the publisher account, the digits the app or the unit within it.
#include <cstdint>
#include <string>
#include <string_view>

namespace rt::adsdk {

/// The application identifier format, for messages.
inline constexpr std::string_view kApplicationIdFormat = "qads-app-<16 lowercase hex>~<10 digits>";
/// The ad unit identifier format, for messages.
inline constexpr std::string_view kAdUnitIdFormat = "qads-unit-<16 lowercase hex>/<10 digits>";

/// True when `id` is a well-formed application identifier.
[[nodiscard]] bool IsValidApplicationId(std::string_view id);
/// True when `id` is a well-formed ad unit identifier.
[[nodiscard]] bool IsValidAdUnitId(std::string_view id);

/// An application identifier for a publisher account and an app number (below 10^10).
[[nodiscard]] std::string MakeApplicationId(uint64_t publisher, uint64_t app);
/// An ad unit identifier for a publisher account and a unit number (below 10^10).
[[nodiscard]] std::string MakeAdUnitId(uint64_t publisher, uint64_t unit);

}  // namespace rt::adsdk
