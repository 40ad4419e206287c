#pragma once
// Settings of the room server: where it listens, how many clients it takes and the limits it
// holds every client to.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol.h"
#include "net/server_role_options.h"

namespace net {

/// The port the server listens on unless told otherwise.
inline constexpr uint16_t kDefaultPort = 47800;

/// How much the server logs.
enum class LogLevel { Error = 0, Warn = 1, Info = 2, Debug = 3 };
/// "error", "warn", "info" or "debug"; nullopt otherwise.
[[nodiscard]] std::optional<LogLevel> ParseLogLevel(std::string_view s);

/// Where a log line goes (the embedded server hands its lines to the game's log).
using ServerLogSink = std::function<void(LogLevel, std::string_view)>;

/// The limits a client is held to; going over one drops the client (or refuses the operation).
struct ServerLimits {
  size_t maxPlayersPerRoom = 16;         ///< a room's maximum (and what 0 asks for)
  size_t maxRooms = 4096;                ///< rooms open at once
  size_t maxBufferedItems = 1024;        ///< buffered calls and live room objects per room
  size_t maxBufferedBytes = 256 * 1024;  ///< their encoded bytes per room
  double messagesPerSecond = 1000;       ///< sustained message rate per client
  /// Messages a client may send at once. After a lost packet ENet hands over everything held
  /// back behind it at once, so the burst covers several seconds of the sustained rate.
  double messageBurst = 5000;
  double bytesPerSecond = 1 << 20;  ///< sustained bytes per second per client
  double byteBurst = 5 << 20;       ///< bytes a client may send at once (several seconds' worth)
  uint32_t helloTimeoutMs = 5000;   ///< a new connection must introduce itself within this
  uint32_t idleTimeoutMs = 20000;   ///< a client that sends nothing for this long is dropped
  /// A client in no room that asks for none (no join, no create) this long is dropped: an idle
  /// crowd cannot hold the slots that players need.
  uint32_t lobbyTimeoutMs = 4000;
  /// What may wait for one client, queued or sent and not yet acknowledged; over either, the
  /// client is dropped (it does not take what it is sent). Twice a joiner's full room buffer.
  size_t maxQueuedBytes = 512 * 1024;
  size_t maxQueuedPackets = 2048;
  /// A player in a room is heard several times a second (its probes at least); silent this
  /// long, it is dropped: the other side of a match hears it left and wins by the rules, and
  /// nobody is seated with a player who is gone.
  uint32_t inRoomSilenceMs = kInRoomSilenceMs;
  uint32_t peerTimeoutMs = 10000;       ///< a client that stops acknowledging is dropped after this
  size_t maxConnectionsPerAddress = 8;  ///< connections at once from one address
  uint32_t handshakeTimeoutMs = 3000;   ///< a connection handshake not completed by then is dropped
  size_t reservedSlots = 32;            ///< slots only clients that completed their hello may hold
  /// A member other than the master client may hold at most this share of the room's buffer,
  /// so the master client's room objects always find room.
  double otherMemberBufferShare = 0.25;
  uint32_t logRepeatWindowMs = 10000;  ///< repeated log lines of one kind within this are counted, not written
  uint32_t logRepeatBurst = 20;        ///< lines of one kind written per window before the rest are counted
};

/// The WebSocket door: for browsers, and for networks that block UDP.
struct WsDoorConfig {
  bool enabled = false;                ///< a WebSocket door at all
  uint16_t port = 0;                   ///< 0: any free port (see RoomServer::wsPort)
  std::string tlsCert;                 ///< PEM certificate chain: with the key, wss:// only
  std::string tlsKey;                  ///< PEM private key
  std::vector<std::string> origins;    ///< pages that may connect ("https://host[:port]"); empty: this machine's
  bool insecure = false;               ///< plain ws:// from other machines too
  size_t sendQueueBytes = 256 * 1024;  ///< what may wait to be written to one client before it is closed
};

/// Everything the server needs to start.
struct ServerConfig {
  std::string bindAddress = "127.0.0.1";  ///< "0.0.0.0" to listen on every interface
  uint16_t port = kDefaultPort;           ///< 0: any free port (see RoomServer::port)
  /// Connections at once (ENet allows up to 4095): what one server thread carries with every
  /// item moving, 625 rooms of two (the load bench's figure).
  size_t maxClients = 1250;
  LogLevel logLevel = LogLevel::Info;
  ServerLimits limits;
  WsDoorConfig ws;
};

/// Result of reading the command line.
struct ServerArgs {
  ServerConfig config;
  RoleOptions role;                  ///< --role and what it needs
  bool help = false;                 ///< --help was given
  bool version = false;              ///< --version was given
  uint32_t exitWhenIdleSeconds = 0;  ///< > 0: stop once no client has been connected this long
  std::string error;                 ///< non-empty when the command line is wrong
};

/// Reads `--bind ADDR --port N --max-clients N --log-level L --exit-when-idle S` (and --help, --version).
[[nodiscard]] ServerArgs ParseServerArgs(const std::vector<std::string>& args);
/// The --help text.
[[nodiscard]] std::string ServerUsage();

}  // namespace net
