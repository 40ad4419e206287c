#pragma once
// Why a connection was closed; carried with the transport's goodbye.
#include <cstdint>

namespace net {

enum class CloseCode : uint32_t {
  None = 0,
  ClientLeft = 1,
  ServerShutdown = 2,
  Malformed = 3,
  Flooding = 4,
  Silent = 5,
  ServerFull = 6,
  Incompatible = 7,
  SendQueueFull = 8,  ///< the client did not read what it was sent
  // The tiers of masters and game servers:
  SeatRefused = 30,           ///< a game server refused the seat claim
  DirectoryUnavailable = 31,  ///< a master cannot reach the room directory
};

}  // namespace net
