#pragma once
// The values the room service and the game both speak: connection states and causes, error
// codes, matchmaking, rooms, remote-call targets and arguments, view id ranges. Plain data, no
// engine: the room server and its protocol use these without the game's runtime.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace rt {

// ---------------------------------------------------------------------------------------------
// States, causes and options

/// The client's detailed connection state; reported by name (ClientStateName).
enum class ClientState : uint8_t {
  PeerCreated,               ///< made, never connected
  ConnectingToMasterserver,  ///< a connection to the room service is being set up
  ConnectedToMaster,         ///< connected, not in a room (lobby not joined)
  JoinedLobby,               ///< connected and in the lobby, not in a room
  Joining,                   ///< a join or create request is on its way
  Joined,                    ///< inside a room
  Disconnecting,             ///< the connection is being closed
  Disconnected,              ///< the connection ended (or never came up)
  // Through a master to a game server and back:
  DisconnectingFromMasterserver,  ///< a seat is reserved; the master connection is closing
  ConnectingToGameserver,         ///< connecting to the game server that holds the room
  ConnectedToGameserver,          ///< connected there; the seat claim is on its way
  Leaving,                        ///< leaving the game server's room
  DisconnectingFromGameserver,    ///< the game server connection is closing, a master comes next
};

/// The state's name as the client reports it, e.g. "ConnectingToMasterserver".
[[nodiscard]] inline const char* ClientStateName(ClientState s) {
  switch (s) {
    case ClientState::PeerCreated: return "PeerCreated";
    case ClientState::ConnectingToMasterserver: return "ConnectingToMasterserver";
    case ClientState::ConnectedToMaster: return "ConnectedToMaster";
    case ClientState::JoinedLobby: return "JoinedLobby";
    case ClientState::Joining: return "Joining";
    case ClientState::Joined: return "Joined";
    case ClientState::Disconnecting: return "Disconnecting";
    case ClientState::Disconnected: return "Disconnected";
    case ClientState::DisconnectingFromMasterserver: return "DisconnectingFromMasterserver";
    case ClientState::ConnectingToGameserver: return "ConnectingToGameserver";
    case ClientState::ConnectedToGameserver: return "ConnectedToGameserver";
    case ClientState::Leaving: return "Leaving";
    case ClientState::DisconnectingFromGameserver: return "DisconnectingFromGameserver";
  }
  return "PeerCreated";
}

/// Why a connection failed or ended.
enum class DisconnectCause : uint8_t {
  None,                     ///< no failure
  InvalidServerAddress,     ///< the server's address could not be resolved
  ExceptionOnConnect,       ///< the server could not be reached
  ServerTimeout,            ///< the server stopped answering
  DisconnectByServerLogic,  ///< the server closed the connection (shut down or dropped us)
  MaxCcuReached,            ///< the server is full
  IncompatibleProtocol,     ///< the server speaks another protocol version
  ProtocolError,            ///< the server sent something this client cannot read
  DisconnectByClientLogic,  ///< this client disconnected
};

/// The cause's name, e.g. "ExceptionOnConnect".
[[nodiscard]] inline const char* DisconnectCauseName(DisconnectCause c) {
  switch (c) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::InvalidServerAddress: return "InvalidServerAddress";
    case DisconnectCause::ExceptionOnConnect: return "ExceptionOnConnect";
    case DisconnectCause::ServerTimeout: return "ServerTimeout";
    case DisconnectCause::DisconnectByServerLogic: return "DisconnectByServerLogic";
    case DisconnectCause::MaxCcuReached: return "MaxCcuReached";
    case DisconnectCause::IncompatibleProtocol: return "IncompatibleProtocol";
    case DisconnectCause::ProtocolError: return "ProtocolError";
    case DisconnectCause::DisconnectByClientLogic: return "DisconnectByClientLogic";
  }
  return "None";
}

/// How a random join picks among matching rooms.
enum class MatchmakingMode : uint8_t {
  FillRoom = 0,        ///< the oldest matching room first
  SerialMatching = 1,  ///< matching rooms in turn
  RandomMatching = 2,  ///< any matching room
};

/// Operation error codes reported by the service (join/create failures, refusals).
enum class NetError : int16_t {
  None = 0,
  NoMatchFound = 1,      ///< no open, visible, non-full room matches
  InvalidOperation = 2,  ///< not allowed in the client's current state
  InvalidArgument = 3,   ///< a value outside the service's limits
  NotMasterClient = 4,   ///< only the master client may do this
  BufferFull = 5,        ///< the room's buffer of calls and objects is full
  TooManyRooms = 6,      ///< the server holds as many rooms as it allows
  UnknownView = 7,       ///< no live object has this view id
};

/// Custom room properties: string keys and values, in order.
using RoomProperties = std::vector<std::pair<std::string, std::string>>;

/// Options of a new room (the server names it).
struct RoomOptions {
  uint8_t maxPlayers = 0;                                 ///< 0: the server's limit
  RoomProperties customRoomProperties;                    ///< the room's properties
  std::vector<std::string> customRoomPropertiesForLobby;  ///< keys random joins can match on
  bool isVisible = true;                                  ///< listed for random joins
  bool isOpen = true;                                     ///< accepts new players
};

/// The room the client is in, as last reported by the service.
struct Room {
  std::string name;                                  ///< given by the server
  std::vector<int> players;                          ///< player ids in join order
  int masterClientId = 0;                            ///< id of the master client
  uint8_t maxPlayers = 0;                            ///< most players at once
  bool isOpen = true;                                ///< accepts new players
  bool isVisible = true;                             ///< listed for random joins
  RoomProperties customProperties;                   ///< the room's custom properties
  std::vector<std::string> propertiesListedInLobby;  ///< keys random joins match on
  /// Number of players in the room.
  [[nodiscard]] int playerCount() const { return static_cast<int>(players.size()); }
};

/// Simulated bad network on this client's own traffic (each direction separately).
/// Loss drops streamed state only; a "lost" reliable message arrives one resend late instead.
struct NetworkSimulation {
  bool enabled = false;           ///< off: traffic goes straight through
  int outgoingLagMs = 0;          ///< added to every message sent
  int incomingLagMs = 0;          ///< added to every message received
  int outgoingJitterMs = 0;       ///< up to this much more, at random, on sends
  int incomingJitterMs = 0;       ///< up to this much more, at random, on receives
  float outgoingLossPercent = 0;  ///< share of sent state datagrams dropped (0..100)
  float incomingLossPercent = 0;  ///< share of received state datagrams dropped (0..100)
};

/// Who runs a remote call.
enum class RpcTarget : uint8_t {
  All = 0,           ///< every client of the room; runs at once on the sender
  AllBuffered = 1,   ///< the same, and kept by the room for clients that join later
  MasterClient = 2,  ///< the master client only; at once when the sender is the master
};

/// One argument of a remote call.
using RpcValue = std::variant<int32_t, float, bool>;
/// The arguments of a remote call, in order.
using RpcArgs = std::vector<RpcValue>;

/// The int argument at `i`, if there is one of that type.
[[nodiscard]] inline std::optional<int32_t> ArgInt(const RpcArgs& a, size_t i) {
  if (i < a.size())
    if (const auto* v = std::get_if<int32_t>(&a[i])) return *v;
  return std::nullopt;
}
/// The float argument at `i`, if there is one of that type.
[[nodiscard]] inline std::optional<float> ArgFloat(const RpcArgs& a, size_t i) {
  if (i < a.size())
    if (const auto* v = std::get_if<float>(&a[i])) return *v;
  return std::nullopt;
}
/// The bool argument at `i`, if there is one of that type.
[[nodiscard]] inline std::optional<bool> ArgBool(const RpcArgs& a, size_t i) {
  if (i < a.size())
    if (const auto* v = std::get_if<bool>(&a[i])) return *v;
  return std::nullopt;
}

/// View ids 1..kMaxSceneViewId are scene views (fixed by the scene, the same on every client);
/// room objects get ids from kFirstRoomViewId up, handed out by the room.
inline constexpr int kMaxSceneViewId = 999;
inline constexpr int kFirstRoomViewId = 1000;

}  // namespace rt
