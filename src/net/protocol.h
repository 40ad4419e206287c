#pragma once
// The room service's messages and their encoding. Every message starts with its type byte.
// Each message has one Serialize (net/message_serialize.h) that both encodes and decodes it:
// every length, count and range is checked against the limits below on both sides, so the
// encoder refuses what the decoder would refuse. Decoding rejects trailing bytes: a message that
// does not decode is malformed, whoever sent it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/network_types.h"

namespace net {

/// Bumped whenever the encoding changes; a client of another version is refused.
inline constexpr uint16_t kProtocolVersion = 2;

/// Channels: reliable and in order (control, calls, objects; a call that may be lost goes there
/// unreliable, so it never overtakes the reliable ones); unreliable sequenced (streamed state);
/// unreliable (ping).
inline constexpr uint8_t kChannelReliable = 0;
inline constexpr uint8_t kChannelStream = 1;
inline constexpr uint8_t kChannelPing = 2;
inline constexpr uint8_t kChannelCount = 3;

/// A player in a room is heard several times a second (probes, state, receipts); the server
/// drops one silent this long, and a device not serviced this long knows it was dropped.
inline constexpr uint32_t kInRoomSilenceMs = 3000;

/// Hard limits of the encoding.
namespace limits {
inline constexpr size_t kMaxMessageBytes = 8 * 1024;  ///< any one message
/// A client sends one stream message a tick of at most this many bytes: with the sender id the
/// server adds (up to 5 bytes) it fits one datagram on any ordinary path (an MTU of 1280 less
/// the IP, UDP and ENet headers); anything longer ENet would split into reliable fragments.
inline constexpr size_t kStreamTickBudget = 1200;
inline constexpr size_t kMaxStreamMessageBytes = 1400;  ///< a larger stream message is malformed
inline constexpr size_t kMaxVersionLength = 64;
inline constexpr size_t kMaxProperties = 16;
inline constexpr size_t kMaxPropertyKeyLength = 64;
inline constexpr size_t kMaxPropertyValueLength = 256;
inline constexpr size_t kMaxRoomNameLength = 64;
inline constexpr size_t kMaxMethodNameLength = 64;
inline constexpr size_t kMaxTemplateNameLength = 64;
inline constexpr size_t kMaxRpcArgs = 16;
inline constexpr size_t kMaxViewsPerObject = 16;
inline constexpr size_t kMaxStreamEntryBytes = 1024;
inline constexpr size_t kMaxMessageTextLength = 200;
inline constexpr size_t kMaxPlayersListed = 255;
inline constexpr size_t kMaxHostLength = 253;
inline constexpr uint32_t kMaxViewId = 1u << 30;
inline constexpr uint32_t kMaxPlayerId = 1u << 30;
/// A timed call's time may lie this far before its arrival at the server, and never after it:
/// a client whose clock cheats cannot claim more.
inline constexpr uint64_t kMaxCallAgeUs = 150'000;
}  // namespace limits

/// The first byte of every message.
enum class MsgType : uint8_t {
  // client -> server
  Hello = 1,
  JoinLobby = 2,
  JoinRandom = 3,
  CreateRoom = 4,
  Leave = 5,
  SetRoomOpen = 6,
  Rpc = 7,
  Instantiate = 8,
  Destroy = 9,
  Stream = 10,
  Ping = 11,
  ClaimSeat = 30,
  ClockSync = 20,    ///< asks for the server's clock
  TimedRpc = 21,     ///< a remote call with the time it was made, on the server's clock
  StreamAck = 12,    ///< which of the stream writer's ticks this reader has read
  CheatReport = 13,  ///< the room's master claimed what this client never saw
  // server -> client
  Welcome = 64,
  Refused = 65,
  LobbyJoined = 66,
  JoinRandomFailed = 67,
  CreateFailed = 68,
  JoinBegin = 69,
  JoinEnd = 70,
  PlayerJoined = 71,
  PlayerLeft = 72,
  RoomOpenChanged = 73,
  RpcEvent = 74,
  InstantiateEvent = 75,
  DestroyEvent = 76,
  StreamEvent = 77,
  Pong = 78,
  Error = 79,
  SeatReserved = 100,
  SeatRefused = 101,
  ClockSyncReply = 90,  ///< the server's clock
  TimedRpcEvent = 91,   ///< a forwarded remote call with the time it was made
  StreamAckEvent = 80,  ///< a reader's StreamAck, forwarded to the stream's writer
};

/// Name of a message type for log lines ("?" for an unknown byte).
[[nodiscard]] const char* MsgTypeName(uint8_t type);

// --- client -> server ------------------------------------------------------------------------

/// The first message of a connection: protocol version and the game's version string.
struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string appVersion;
  bool operator==(const Hello&) const = default;
};
/// Asks to enter the lobby.
struct JoinLobby {
  bool operator==(const JoinLobby&) const = default;
};
/// Asks for any matching room.
struct JoinRandom {
  uint8_t expectedMaxPlayers = 0;  ///< 0: any
  uint8_t mode = 0;                ///< rt::MatchmakingMode
  rt::RoomProperties expected;     ///< lobby-listed properties the room must hold
  bool operator==(const JoinRandom&) const = default;
};
/// Asks for a new room (the server names it).
struct CreateRoom {
  uint8_t maxPlayers = 0;              ///< 0: the server's limit
  bool visible = true;                 ///< listed for random joins
  bool open = true;                    ///< accepts new players
  rt::RoomProperties properties;       ///< custom room properties
  std::vector<std::string> lobbyKeys;  ///< property keys random joins match on
  bool operator==(const CreateRoom&) const = default;
};
/// Leaves the room (sent before a polite disconnect).
struct Leave {
  bool operator==(const Leave&) const = default;
};
/// The master client opens or closes its room.
struct SetRoomOpen {
  bool open = true;
  bool operator==(const SetRoomOpen&) const = default;
};
/// A remote call through a view (the server adds the sender).
struct RpcCall {
  uint8_t target = 0;     ///< rt::RpcTarget
  uint32_t viewId = 0;    ///< the view it goes through
  std::string method;     ///< the receivers' method name
  rt::RpcArgs args;       ///< int32, float and bool values
  uint64_t madeAtUs = 0;  ///< when the call was made, on the server's clock (0: untimed)
  bool operator==(const RpcCall&) const = default;
};
/// Where a room object is made.
struct Placement {
  float position[3] = {0, 0, 0};     ///< world position
  float rotation[4] = {0, 0, 0, 1};  ///< x, y, z, w
  bool operator==(const Placement&) const = default;
};
/// A room object made from a template: what the master client asks for, and what the server
/// forwards to the others (and keeps for joiners) as it came.
struct RoomObject {
  uint32_t viewId = 0;       ///< first view id of the object (proposed by the master client)
  uint8_t viewCount = 1;     ///< views in the object's tree, ids viewId .. viewId + count - 1
  std::string templateName;  ///< the template every client builds
  Placement placement;       ///< position and rotation
  uint8_t group = 0;         ///< interest group (carried; the game uses 0)
  bool operator==(const RoomObject&) const = default;
};
/// The master client makes a room object.
using InstantiateRequest = RoomObject;
/// A room object by its first view id.
struct ViewRef {
  uint32_t viewId = 0;
  bool operator==(const ViewRef&) const = default;
};
/// The master client destroys a room object.
using DestroyRequest = ViewRef;
/// One tick of streamed state; `entries` points into the received packet.
struct StreamData {
  uint32_t tick = 0;                 ///< the writer's serialization tick
  const uint8_t* entries = nullptr;  ///< view blocks (see AppendStreamEntry)
  size_t size = 0;                   ///< bytes at `entries`
  /// Equal ticks carrying equal bytes.
  bool operator==(const StreamData& o) const;
};
/// A round-trip probe carrying the client's own clock.
struct Ping {
  uint64_t clientTimeUs = 0;
  bool operator==(const Ping&) const = default;
};
/// Asks for the server's clock, carrying the client's own.
struct ClockSync {
  uint64_t clientTimeUs = 0;
  bool operator==(const ClockSync&) const = default;
};
/// A one-time seat reservation a master handed out (16 random bytes).
using SeatToken = std::array<uint8_t, 16>;
/// The first message after the hello on a game server: the seat a master reserved.
struct ClaimSeat {
  SeatToken token{};
  std::string roomName;  ///< the room the token was issued for
  bool operator==(const ClaimSeat&) const = default;
};

/// A reader's receipt for the room master's stream: the latest tick it read and which of the 32
/// ticks before that it read too (bit k: tick - 1 - k). A tick counts as read only when every
/// block in it reached its view.
struct StreamAck {
  uint32_t tick = 0;
  uint32_t earlier = 0;
  bool operator==(const StreamAck&) const = default;
};

/// A client tells the server the room's master claimed a result it never saw earned (the match
/// ended void on this client). `what` names the claim's kind, e.g. "score".
struct CheatReport {
  std::string what;
  bool operator==(const CheatReport&) const = default;
};

using ClientMessage = std::variant<Hello, JoinLobby, JoinRandom, CreateRoom, Leave, SetRoomOpen, RpcCall, InstantiateRequest,
                                   DestroyRequest, StreamData, Ping, ClaimSeat, ClockSync, StreamAck, CheatReport>;

// --- server -> client ------------------------------------------------------------------------

/// The server took the hello.
struct Welcome {
  uint16_t protocol = kProtocolVersion;
  bool operator==(const Welcome&) const = default;
};
/// The server refuses the connection (a disconnect follows); cause: rt::DisconnectCause.
struct Refused {
  uint8_t cause = 0;
  std::string message;
  bool operator==(const Refused&) const = default;
};
/// The client is in the lobby.
struct LobbyJoined {
  bool operator==(const LobbyJoined&) const = default;
};
/// No room matched (code: rt::NetError).
struct JoinRandomFailed {
  int16_t code = 0;
  std::string message;
  bool operator==(const JoinRandomFailed&) const = default;
};
/// The room was not made (code: rt::NetError).
struct CreateFailed {
  int16_t code = 0;
  std::string message;
  bool operator==(const CreateFailed&) const = default;
};
/// The room a client entered; its buffer follows, then JoinEnd.
struct JoinBegin {
  std::string roomName;
  uint32_t localId = 0;
  uint32_t masterId = 0;
  uint8_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  rt::RoomProperties properties;
  std::vector<std::string> lobbyKeys;
  std::vector<uint32_t> players;               ///< join order
  uint32_t nextViewId = rt::kFirstRoomViewId;  ///< first view id not handed out yet
  bool operator==(const JoinBegin&) const = default;
};
/// Everything buffered has been sent: the client is in.
struct JoinEnd {
  bool operator==(const JoinEnd&) const = default;
};
/// Another player entered.
struct PlayerJoined {
  uint32_t playerId = 0;
  bool operator==(const PlayerJoined&) const = default;
};
/// A player left; `masterId` is the master from now on.
struct PlayerLeft {
  uint32_t playerId = 0;
  uint32_t masterId = 0;
  bool operator==(const PlayerLeft&) const = default;
};
/// The master client opened or closed the room.
struct RoomOpenChanged {
  bool open = true;
  bool operator==(const RoomOpenChanged&) const = default;
};
/// A remote call as the server forwards it, stamped with its real sender.
struct RpcEvent {
  uint32_t senderId = 0;
  uint32_t viewId = 0;
  std::string method;
  rt::RpcArgs args;
  uint64_t madeAtUs = 0;  ///< when the sender made it, on the server's clock as the server bounds it (0: untimed)
  bool operator==(const RpcEvent&) const = default;
};
/// A room object to make (live ones also reach joiners).
using InstantiateEvent = RoomObject;
/// A room object to destroy.
using DestroyEvent = ViewRef;
/// Streamed state as the server forwards it; `entries` points into the received packet.
struct StreamEvent {
  uint32_t senderId = 0;
  uint32_t tick = 0;
  const uint8_t* entries = nullptr;
  size_t size = 0;
  /// Equal senders and ticks carrying equal bytes.
  bool operator==(const StreamEvent& o) const;
};
/// The answer to a Ping, echoing the client's clock.
struct Pong {
  uint64_t clientTimeUs = 0;
  bool operator==(const Pong&) const = default;
};
/// The answer to a ClockSync: the client's clock echoed and the server's when it answered.
struct ClockSyncReply {
  uint64_t clientTimeUs = 0;
  uint64_t serverTimeUs = 0;
  bool operator==(const ClockSyncReply&) const = default;
};
/// An operation the server refused: what (`operation`, a MsgType) and for which view.
struct ErrorEvent {
  int16_t code = 0;       ///< rt::NetError
  uint8_t operation = 0;  ///< MsgType of the refused request
  uint32_t viewId = 0;    ///< the view concerned, 0 when none
  std::string message;
  bool operator==(const ErrorEvent&) const = default;
};

/// Why a game server refused a seat claim.
enum class SeatRefusal : uint8_t {
  Missing = 1,               ///< the client sent no reservation
  Unknown = 2,               ///< no such token was ever issued (forged)
  Expired = 3,               ///< issued, but not claimed in time
  Used = 4,                  ///< already claimed once
  Foreign = 5,               ///< issued for another game server or another room
  WrongVersion = 6,          ///< issued to a client of another game version
  Draining = 7,              ///< the game server is shutting down and takes no new rooms
  DirectoryUnavailable = 8,  ///< the room directory cannot be reached
  RoomFull = 9,              ///< the room holds its maximum already
};
/// A short name of the refusal for log lines ("expired", ...).
[[nodiscard]] const char* SeatRefusalName(SeatRefusal r);

/// A master's answer to a join or create: go to this game server with this token.
struct SeatReserved {
  std::string roomName;
  std::string host;  ///< the game server's public host name or address
  uint16_t port = 0;
  SeatToken token{};
  bool operator==(const SeatReserved&) const = default;
};
/// A game server refused the seat claim (a disconnect follows).
struct SeatRefused {
  uint8_t reason = 0;  ///< SeatRefusal
  std::string message;
  bool operator==(const SeatRefused&) const = default;
};

/// A reader's StreamAck as the server forwards it to the room's master.
struct StreamAckEvent {
  uint32_t readerId = 0;
  uint32_t tick = 0;
  uint32_t earlier = 0;
  bool operator==(const StreamAckEvent&) const = default;
};

using ServerMessage = std::variant<Welcome, Refused, LobbyJoined, JoinRandomFailed, CreateFailed, JoinBegin, JoinEnd,
                                   PlayerJoined, PlayerLeft, RoomOpenChanged, RpcEvent, InstantiateEvent, DestroyEvent,
                                   StreamEvent, Pong, ErrorEvent, SeatReserved, SeatRefused, ClockSyncReply, StreamAckEvent>;

// --- encoding --------------------------------------------------------------------------------

/// Appends the message (type byte first) to `out`. False, with `out` as it was, when a value is
/// outside the limits (the decoder would refuse the message): nothing of it may be sent.
[[nodiscard]] bool Encode(const ClientMessage& m, std::vector<uint8_t>& out);
/// Appends the message (type byte first) to `out`; false, with `out` as it was, as above.
[[nodiscard]] bool Encode(const ServerMessage& m, std::vector<uint8_t>& out);

/// Appends the RpcEvent the server forwards for `call` from `senderId` (the same bytes as
/// Encode(RpcEvent{...}), without copying the call); a non-zero `madeAtUs` makes it a timed one.
/// False, with `out` as it was, as Encode.
[[nodiscard]] bool EncodeRpcEvent(uint32_t senderId, const RpcCall& call, std::vector<uint8_t>& out,
                                  uint64_t madeAtUs = 0);

/// The type byte the message is sent under.
[[nodiscard]] MsgType MessageType(const ClientMessage& m);
/// The type byte the message is sent under.
[[nodiscard]] MsgType MessageType(const ServerMessage& m);

/// Decodes a message a client sent; nullopt when malformed.
[[nodiscard]] std::optional<ClientMessage> DecodeClientMessage(const uint8_t* data, size_t size);
/// Decodes a message the server sent; nullopt when malformed.
[[nodiscard]] std::optional<ServerMessage> DecodeServerMessage(const uint8_t* data, size_t size);

// --- streamed state entries ------------------------------------------------------------------

/// Appends one view's block: the view id as a step up from the entry before's (`previousViewId`,
/// 0 for the first), its length, the bytes. Ids go up strictly. A step of 1 to 7 and a length
/// of at most 31 (an item's block) share one byte: length << 3 | (step - 1); otherwise the byte
/// is 7 and a varint step and a varint length follow. False, with nothing appended, for an id
/// not above the one before or past the last view id, or a block over the entry limit.
[[nodiscard]] bool AppendStreamEntry(std::vector<uint8_t>& out, uint32_t previousViewId, uint32_t viewId,
                                     const uint8_t* data, size_t size);
inline constexpr uint32_t kShortEntryMaxStep = 7;
inline constexpr size_t kShortEntryMaxBytes = 31;
inline constexpr uint8_t kLongEntryHeader = 7;
/// Encoded size of one entry.
[[nodiscard]] size_t StreamEntrySize(uint32_t previousViewId, uint32_t viewId, size_t size);

/// One view's block inside a stream message.
struct StreamEntry {
  uint32_t viewId = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

/// Walks the entries; false (having called `fn` for none) when any entry is malformed.
template <class F>
[[nodiscard]] bool ForEachStreamEntry(const uint8_t* data, size_t size, F&& fn);
/// True when the entries are well formed.
[[nodiscard]] bool ValidStreamEntries(const uint8_t* data, size_t size);

/// Offset of the entries in an encoded StreamData message (type byte + tick).
inline constexpr size_t kStreamDataHeaderBytes = 1 + 4;

}  // namespace net

#include "net/wire.h"

namespace net {

/// Reads an entry's step and length (either form).
[[nodiscard]] bool ReadStreamEntryHeader(WireReader& r, uint32_t& delta, uint32_t& length);

template <class F>
[[nodiscard]] bool ForEachStreamEntry(const uint8_t* data, size_t size, F&& fn) {
  if (!ValidStreamEntries(data, size)) return false;
  WireReader r(data, size);
  uint32_t id = 0;
  while (r.remaining() > 0) {
    StreamEntry e;
    uint32_t delta = 0, len = 0;
    (void)ReadStreamEntryHeader(r, delta, len);
    (void)r.Bytes(e.data, len);
    id += delta;
    e.viewId = id;
    e.size = len;
    fn(e);
  }
  return true;
}

}  // namespace net
