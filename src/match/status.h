#pragma once
// The state of a match and the mode of a gameplay scene.
#include <cstdint>

namespace quorbit {

/// The mode of a gameplay scene.
enum class StatusNetwork : int32_t {
  Offline = 0,  ///< a single-player level against the timer
  Online = 1,   ///< a two-player match in a networked room
};

/// The state of the match.
enum class StatusGame : int32_t {
  Nothing = 0,             ///< online only: not yet in a room
  SearchingForPlayer = 1,  ///< online only: in a room, waiting until it is full
  Start = 2,               ///< online only: the room is full, the start sequence runs
  Playing = 3,             ///< the match runs
  End = 4,                 ///< the match is decided, the result is shown
};

/// The state's name as written in reports and logs ("Playing", ...).
[[nodiscard]] const char* StatusGameName(StatusGame status);

}  // namespace quorbit
