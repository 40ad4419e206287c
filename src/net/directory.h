#pragma once
// The room directory that masters and game servers share: which game hosts are alive and how
// loaded, which rooms exist on which host, their seats, the one-time seat reservations and the
// serial-matching cursor. Two implementations: in memory (one process) and Redis (many
// processes and machines). Every operation that decides a seat is atomic in the directory, so
// two masters never hand out the same last seat.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol.h"

namespace net {

/// How long a reservation may wait for its client on the game server: a few seconds, since an
/// honest client goes straight there, and a seat nobody claims holds back the room meanwhile.
inline constexpr uint32_t kSeatReservationMs = 5'000;

/// A game host with a WebSocket door says so in its endpoint: "host:port;ws=PORT".
inline constexpr std::string_view kWsDoorMark = ";ws=";
/// Whether the host at `endpoint` takes WebSocket players.
[[nodiscard]] inline bool HasWsDoor(std::string_view endpoint) {
  return endpoint.find(kWsDoorMark) != std::string_view::npos;
}

/// A room as the directory keeps it.
struct RoomRecord {
  std::string name;
  std::string endpoint;  ///< the game host's public "host:port"
  std::string appVersion;
  uint8_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  rt::RoomProperties properties;
  std::vector<std::string> lobbyKeys;
  uint64_t serial = 0;  ///< creation order across every master
  size_t players = 0;   ///< players in the room on its game host
  /// Seat claims the directory admitted into this room so far. A claim answer carries the
  /// count that includes it; a host's report carries the count of admitted claims it has
  /// already acted on, so the directory keeps counting the seats of claims still on their way
  /// to the host instead of taking the host's older player count for the truth.
  uint64_t claims = 0;
};

/// A seat a master reserved.
struct Reservation {
  std::string roomName;
  std::string endpoint;  ///< "host:port" of the game host
  SeatToken token{};
};

/// Outcome of a directory operation a master asks for.
enum class DirectoryStatus {
  Ok,           ///< done
  NoMatch,      ///< no room fits the random join
  NoHost,       ///< no live game host takes new rooms
  NameTaken,    ///< the proposed room name exists (pick another)
  Unavailable,  ///< the directory cannot be reached
};

/// A master's reservation, when the status is Ok.
struct ReserveResult {
  DirectoryStatus status = DirectoryStatus::Unavailable;
  Reservation seat;
};

/// What a game host says about itself at each heartbeat.
struct HostLoad {
  std::string endpoint;  ///< public "host:port"
  size_t rooms = 0;
  size_t clients = 0;
  bool draining = false;  ///< takes no new rooms
};

/// Outcome of a game host's seat claim.
struct ClaimResult {
  std::optional<SeatRefusal> refusal;  ///< nullopt: admitted
  RoomRecord room;                     ///< admitted: the room the seat is in (with its options)
};

class Directory {
 public:
  virtual ~Directory() = default;

  // --- masters ---
  /// Finds a room for a random join and reserves one seat in it for `token`; `pick` is a
  /// random number for the random-matching mode. A WebSocket player (`webSocket`) is offered
  /// only rooms on hosts with a WebSocket door.
  virtual ReserveResult ReserveRandom(const std::string& appVersion, const JoinRandom& request, const SeatToken& token,
                                      uint64_t pick, bool webSocket = false) = 0;
  /// Join-or-create in one step: reserves a seat for `token` in the oldest open room of the
  /// same kind that has a free seat (its creator may still be on the way), or else makes room
  /// `name` on the least loaded live host that takes new rooms and reserves its first seat (the
  /// creator's). Random joins find a new room only once its creator is in; creates find it at
  /// once, so two players who both found no room meet. `seat.roomName` tells which it was. For
  /// a WebSocket player both the room found and the host chosen must have a WebSocket door.
  virtual ReserveResult CreateAndReserve(const std::string& name, const std::string& appVersion,
                                         const CreateRoom& options, uint8_t maxPlayers, const SeatToken& token,
                                         bool webSocket = false) = 0;

  /// The holder of `token` asked for another seat: the unclaimed reservation is dropped, its
  /// seat is free again and a room made for it that nobody entered goes. False when the
  /// directory cannot be reached.
  [[nodiscard]] virtual bool ReleaseSeat(const SeatToken& token) = 0;

  // --- game hosts ---
  /// Takes a seat reservation: once, for `roomName` on `endpoint`, for a client of
  /// `appVersion`, before it expires. An admitted claim counts the player into the room.
  virtual ClaimResult ClaimSeat(const SeatToken& token, const std::string& roomName, const std::string& endpoint,
                                const std::string& appVersion) = 0;
  /// The host's heartbeat; the host counts as dead `ttlMs` after its last one. False when the
  /// directory cannot be reached.
  [[nodiscard]] virtual bool PublishHost(const HostLoad& load, uint32_t ttlMs) = 0;
  /// The room's players or openness changed, or the host registers it again.
  [[nodiscard]] virtual bool PublishRoom(const RoomRecord& room) = 0;
  /// The room is gone from its host.
  [[nodiscard]] virtual bool RemoveRoom(const std::string& endpoint, const std::string& name) = 0;
  /// The host stops (clean exit): it leaves matchmaking at once.
  [[nodiscard]] virtual bool RemoveHost(const std::string& endpoint) = 0;

  // --- both ---
  /// Counts up each time the directory was reached afresh (a game host registers its rooms
  /// again when it changes: the directory may have lost them).
  [[nodiscard]] virtual uint64_t connectionEpoch() const = 0;
  /// Round trip of the last operation, in microseconds.
  [[nodiscard]] virtual int64_t lastRoundTripUs() const = 0;
  /// What it is, for log lines ("memory", "redis unix:/run/redis.sock").
  [[nodiscard]] virtual std::string describe() const = 0;

  /// How long reservations made from now on stay valid (tests shorten it).
  void SetReservationMs(uint32_t ms) { reservationMs_ = ms; }
  [[nodiscard]] uint32_t reservationMs() const { return reservationMs_; }

 private:
  uint32_t reservationMs_ = kSeatReservationMs;
};

}  // namespace net
