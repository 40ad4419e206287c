#pragma once
// A master's matchmaking on the shared directory: a random join or a create becomes a seat
// reserved on a game host, handed to the client with a one-time token.
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "net/directory.h"
#include "net/log_limiter.h"
#include "net/server_config.h"
#include "net/server_roles.h"

namespace net {

class DirectoryMatchmaker : public Matchmaker {
 public:
  /// Counters for /metrics (read from any thread).
  struct Counters {
    std::atomic<uint64_t> reservationsIssued{0};
    std::atomic<uint64_t> reservationsRefused{0};  ///< no host, or the directory out of reach
    std::atomic<uint64_t> noMatch{0};              ///< random joins that found no room
    std::atomic<int64_t> directoryRttUs{0};
  };

  /// Matchmaking on `directory` (owned by the caller, used from the server's thread only).
  DirectoryMatchmaker(Directory& directory, ServerLogSink log, LogLevel level = LogLevel::Info);

  ServerMessage JoinRandom(const std::string& appVersion, const net::JoinRandom& request, const std::string& who,
                           bool webSocket = false) override;
  ServerMessage Create(const std::string& appVersion, const CreateRoom& request, uint8_t maxPlayers,
                       const std::string& who, bool webSocket = false) override;
  void Release(const SeatToken& token) override;

  [[nodiscard]] const Counters& counters() const { return counters_; }

 private:
  /// The seat for a reservation; a failure when its host has no door for this client.
  std::optional<ServerMessage> Seat(const ReserveResult& r, const std::string& who, bool webSocket, bool create);
  ServerMessage Unavailable(const std::string& who);
  std::string NewRoomName();
  void Log(LogLevel level, const std::string& line) const;

  Directory& directory_;
  ServerLogSink log_;
  LogLevel level_;
  std::mt19937_64 rng_;
  Counters counters_;
  mutable LogLimiter logLimiter_;  // a flood of joins must not become a flood of lines
};

/// "host:port" into its parts; false when it is not of that form. A game host with a WebSocket
/// door says so in its endpoint: "host:port;ws=PORT" (`wsPort` 0 without one).
[[nodiscard]] bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port);
[[nodiscard]] bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port, uint16_t& wsPort);
/// A game host's endpoint with its doors.
[[nodiscard]] std::string JoinEndpoint(const std::string& host, uint16_t port, uint16_t wsPort);

}  // namespace net
