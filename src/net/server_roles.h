#pragma once
// What turns the room server into a master (matchmaking only) or into one host of a game
// server (rooms only, admitting reserved seats). Without either, the server is role "all":
// matchmaking and rooms in one place, as a single machine or a LAN match needs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/directory.h"
#include "net/protocol.h"

namespace net {

/// A master's matchmaking: the answer to a random join or a create is a seat on a game host
/// (SeatReserved), a failure (JoinRandomFailed / CreateFailed), or Refused when the directory
/// cannot be reached (the server then closes the connection). `webSocket`: the client came
/// through the WebSocket door, so its seat is on the game host's WebSocket port.
class Matchmaker {
 public:
  virtual ~Matchmaker() = default;
  virtual ServerMessage JoinRandom(const std::string& appVersion, const net::JoinRandom& request,
                                   const std::string& who, bool webSocket = false) = 0;
  virtual ServerMessage Create(const std::string& appVersion, const CreateRoom& request, uint8_t maxPlayers,
                               const std::string& who, bool webSocket = false) = 0;
  /// The connection that held the seat of `token` asked for another: give the old one back.
  virtual void Release(const SeatToken& token) = 0;
};

/// A game host's link to the directory. Claims are answered later (the directory is not asked
/// on the polling thread); the server collects the answers at each Poll.
class SeatBroker {
 public:
  struct Answer {
    uint64_t ticket = 0;
    ClaimResult result;
  };
  virtual ~SeatBroker() = default;
  /// Starts checking a claim; its answer comes from TakeAnswers with the same ticket.
  virtual void Claim(uint64_t ticket, const ClaimSeat& claim, const std::string& appVersion) = 0;
  /// Claims answered since the last call.
  virtual std::vector<Answer> TakeAnswers() = 0;
  /// A room was made, or its players or openness changed.
  virtual void RoomChanged(const RoomRecord& room) = 0;
  /// A room emptied and is gone.
  virtual void RoomClosed(const std::string& name) = 0;
  /// True while the host drains: it takes no new rooms.
  [[nodiscard]] virtual bool draining() const = 0;
};

}  // namespace net
