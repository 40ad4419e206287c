#pragma once
// The one config file of the build: store links of this game and of our other games, and the
// identifiers the rewarded-video SDK is set up with (kept with the ad controller, which may not
// look into the front end). Nothing here is read from the device.
#include <array>
#include <string>
#include <string_view>

#include "ads/ad_settings.h"

namespace quorbit::build {

/// Prefix of a store page; the package identifier follows it.
inline constexpr std::string_view kStoreLinkPrefix = "market://details?id=";

/// This game's package identifier.
inline constexpr std::string_view kPackageId = "com.quorbit.pairs3d";

/// How many other games the more-games panel and the cross-promotion popup list.
inline constexpr int kOtherGameCount = 20;

/// One of our other games: its store package and the name players see.
struct OtherGame {
  std::string_view package;
  std::string_view name;
};

/// The other games, index 0 to 19; the more-games panel, the popup and the covers
/// ("cover0".."cover19") share these indices.
inline constexpr std::array<OtherGame, kOtherGameCount> kOtherGames{{
    {"com.quorbit.tilecascade", "Tile Cascade"}, {"com.quorbit.orbitsort", "Orbit Sort"},
    {"com.quorbit.gemrush", "Gem Rush"},         {"com.quorbit.blockharbor", "Block Harbor"},
    {"com.quorbit.wordlantern", "Word Lantern"}, {"com.quorbit.bubbletrail", "Bubble Trail"},
    {"com.quorbit.knotmaster", "Knot Master"},   {"com.quorbit.hexgarden", "Hex Garden"},
    {"com.quorbit.colorflow", "Color Flow"},     {"com.quorbit.stackbridge", "Stack Bridge"},
    {"com.quorbit.mazebloom", "Maze Bloom"},     {"com.quorbit.pinpull", "Pin Pull"},
    {"com.quorbit.fruitlink", "Fruit Link"},     {"com.quorbit.screwsort", "Screw Sort"},
    {"com.quorbit.parkjam", "Park Jam"},         {"com.quorbit.cubepop", "Cube Pop"},
    {"com.quorbit.sudokuzen", "Sudoku Zen"},     {"com.quorbit.ballsort", "Ball Sort"},
    {"com.quorbit.mergetown", "Merge Town"},     {"com.quorbit.starhop", "Star Hop"},
}};

/// Store page of this game.
[[nodiscard]] inline std::string ThisGameLink() { return std::string(kStoreLinkPrefix) + std::string(kPackageId); }

/// Store page of other game `index`; empty for an index outside 0..19.
[[nodiscard]] inline std::string OtherGameLink(int index) {
  if (index < 0 || index >= kOtherGameCount) return {};
  return std::string(kStoreLinkPrefix) + std::string(kOtherGames[static_cast<size_t>(index)].package);
}

/// Name of other game `index`; empty outside 0..19.
[[nodiscard]] inline std::string OtherGameName(int index) {
  if (index < 0 || index >= kOtherGameCount) return {};
  return std::string(kOtherGames[static_cast<size_t>(index)].name);
}

}  // namespace quorbit::build
