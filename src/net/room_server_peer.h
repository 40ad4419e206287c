#pragma once
// What the room server keeps per transport slot (shared by the server's source files).
#include <cstdint>
#include <optional>
#include <string>

#include "net/room_server.h"
#include "net/seat_request_limits.h"

namespace net {

struct RoomServer::Peer {
  bool connected = false;  // a connection lives in this slot
  bool accepted = false;   // counted as a client (not refused for a full server)
  bool hello = false;
  bool closing = false;  // refused: messages are ignored until the disconnect completes
  std::string address;
  std::string appVersion;
  ServerRoom* room = nullptr;
  uint32_t playerId = 0;
  double messageTokens = 0;
  double byteTokens = 0;
  int64_t lastRefillUs = 0;
  int64_t connectedUs = 0;
  int64_t lastMessageUs = 0;
  int64_t lobbySinceUs = 0;           // in no room since then, asking for none (hello, a leave, a last join or create)
  uint64_t serial = 0;                // which connection this is, for log lines
  bool claiming = false;              // game host: a seat claim waits for the directory
  uint8_t door = 0;                   // RoomServer::Door it came through
  RateBucket seatRequests;            // master: joins and creates this connection may still ask
  std::optional<SeatToken> seatHeld;  // master: the seat last handed to this connection
  bool reportedCheat = false;         // its cheat report is counted (once)
};

}  // namespace net
