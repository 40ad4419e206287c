#pragma once
// The rewarded-video SDK's identifiers of this build (part of the build's settings, which
// frontend/build_settings.h gathers). Nothing here is read from the device.
#include <string_view>

namespace quorbit::build {

/// Advertising application identifier handed to the SDK's initialisation
/// (the ad network's format: qads-app-<16 lowercase hex>~<10 digits>).
inline constexpr std::string_view kAdAppId = "qads-app-7351860913260485~4187203856";

/// Rewarded-video ad unit identifier passed with every load request
/// (qads-unit-<16 lowercase hex>/<10 digits>).
inline constexpr std::string_view kRewardedAdUnitId = "qads-unit-7351860913260485/9632517840";

/// The one keyword every rewarded-video request carries.
inline constexpr std::string_view kAdKeyword = "Game";

}  // namespace quorbit::build
