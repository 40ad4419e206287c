/*
 * Defines the byte layout of the message bodies together with the checks on them. Small pieces
 * (names, ids, lists, arguments, flags) are chained with && in wire order by one Serialize
 * overload per message type, so the first failure skips the rest and returns false, possibly
 * leaving a decoded message part filled. A check follows the read of the value it tests, because
 * before that a decoded field holds nothing from the wire. Changing an order, a width or a limit
 * here changes the format for both ends.
 */
#pragma once
// One Serialize per message, used for both directions: on a WireOut it encodes, on a WireIn it
// decodes. Each field appears once, in wire order, with its limit; the type byte before it is
// the envelope's (protocol.cpp). The writing side never changes the message: Encode hands it a
// const message cast to a reference only so the one template serves both sides.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "net/protocol.h"
#include "net/wire_stream.h"

namespace net::wire {

// --- shared pieces ---------------------------------------------------------------------------

enum ArgTag : uint8_t { kArgInt = 0, kArgFloat = 1, kArgFalse = 2, kArgTrue = 3 };

// Moves the sign into the lowest bit, so that small negative numbers also make short varints: 0,
// -1, 1, -2 become 0, 1, 2, 3. The left shift is done unsigned, and v >> 31 is all ones for a
// negative v, which flips the other bits.
inline uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
// The term ~(u & 1) + 1 is 0 for an even u and all ones for an odd one. So 3 gives 1 ^ 0xFFFFFFFF,
// which is -2, and 4 gives 2 ^ 0, which is 2.
inline int32_t UnZigZag(uint32_t u) { return static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)); }

/// Method, template, room and host names: letters, digits, '_', '.', '-' only (they reach log lines).
[[nodiscard]] inline bool IsName(const std::string& s) {
  // The lambda takes unsigned char because isalnum is undefined for the negative values a plain
  // char can hold. An empty string is no name.
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; });
}

template <class S>
[[nodiscard]] bool SerializeName(S& s, std::string& name, size_t maxLength) {
  return s.String(name, maxLength) && s.Check(IsName(name));
}

// Zero is never a valid view id. Fields that may hold 0 or one past the last id (ErrorEvent,
// JoinBegin) read the number themselves instead of calling this.
template <class S>
[[nodiscard]] bool SerializeViewId(S& s, uint32_t& id) {
  return s.VarU32(id) && s.Check(id != 0 && id <= limits::kMaxViewId);
}

template <class S>
[[nodiscard]] bool SerializePlayerId(S& s, uint32_t& id) {
  return s.VarU32(id) && s.Check(id != 0 && id <= limits::kMaxPlayerId);
}

/// A list counted in one byte: `each` serializes one element.
template <class S, class T, class F>
[[nodiscard]] bool SerializeList(S& s, std::vector<T>& list, size_t max, F&& each) {
  // When writing this is the count to send; when reading it is replaced by the count from the
  // wire. The resize waits until Count8 has accepted it, so a refused count allocates nothing
  // here.
  size_t n = list.size();
  if (!s.Count8(n, max)) return false;
  if constexpr (!S::kWriting) list.resize(n);
  for (T& x : list)
    if (!each(x)) return false;
  return true;
}

// Pairs keep their order and are not compared, so a repeated key passes through as two entries.
// Keys and values are free text, not held to IsName.
template <class S>
[[nodiscard]] bool SerializeProperties(S& s, rt::RoomProperties& props) {
  return SerializeList(s, props, limits::kMaxProperties, [&](auto& kv) {
    return s.String(kv.first, limits::kMaxPropertyKeyLength) && s.String(kv.second, limits::kMaxPropertyValueLength);
  });
}

// Uses the count and key length limits of the properties, so a key that fits there also fits here.
template <class S>
[[nodiscard]] bool SerializeKeys(S& s, std::vector<std::string>& keys) {
  return SerializeList(s, keys, limits::kMaxProperties,
                       [&](std::string& k) { return s.String(k, limits::kMaxPropertyKeyLength); });
}

/// An argument: its tag, then an int as a zigzag varint or a float; a bool is its tag alone.
template <class S>
[[nodiscard]] bool SerializeArg(S& s, rt::RpcValue& arg) {
  uint8_t tag = 0;
  // The writer must settle the tag before U8 sends it; the reader gets it from U8. True is the
  // single byte 3, while the int -1 is tag 0 followed by the varint 1.
  if constexpr (S::kWriting) {
    // Whatever is neither bool nor float is tagged as an int, and std::get<int32_t> below throws
    // if it is not. A new alternative in RpcValue needs its own tag and case.
    if (const auto* b = std::get_if<bool>(&arg)) tag = *b ? kArgTrue : kArgFalse;
    else tag = std::holds_alternative<float>(arg) ? kArgFloat : kArgInt;
  }
  if (!s.U8(tag)) return false;
  switch (tag) {
    case kArgInt: {
      uint32_t u = 0;
      if constexpr (S::kWriting) u = ZigZag(std::get<int32_t>(arg));
      if (!s.VarU32(u)) return false;
      if constexpr (!S::kWriting) arg = UnZigZag(u);
      return true;
    }
    case kArgFloat: {
      float f = 0;
      if constexpr (S::kWriting) f = std::get<float>(arg);
      if (!s.F32(f)) return false;
      if constexpr (!S::kWriting) arg = f;
      return true;
    }
    case kArgFalse:
    case kArgTrue:
      if constexpr (!S::kWriting) arg = tag == kArgTrue;
      return true;
    // Reached only when reading: a tag above 3 has no known length, so nothing after it could be
    // decoded.
    default: return s.Check(false);
  }
}

template <class S>
[[nodiscard]] bool SerializeArgs(S& s, rt::RpcArgs& args) {
  return SerializeList(s, args, limits::kMaxRpcArgs, [&](rt::RpcValue& a) { return SerializeArg(s, a); });
}

/// The visible and open flags of a room share one byte.
template <class S>
[[nodiscard]] bool SerializeRoomFlags(S& s, bool& visible, bool& open) {
  // Visible alone is 1, open alone 2, both 3. The six upper bits must be zero, so a byte of 4 is
  // refused rather than read as no flags.
  uint8_t f = static_cast<uint8_t>((visible ? 1 : 0) | (open ? 2 : 0));
  if (!s.U8(f) || !s.Check((f & ~3u) == 0)) return false;
  visible = f & 1;
  open = f & 2;
  return true;
}

// No count goes on the wire: both ends take the number of floats from Placement's own fields, so
// resizing those changes the layout.
template <class S>
[[nodiscard]] bool SerializePlacement(S& s, Placement& p) {
  for (float& f : p.position)
    if (!s.F32(f)) return false;
  for (float& f : p.rotation)
    if (!s.F32(f)) return false;
  return true;
}

/// A timed call carries when it was made after its arguments; the type byte says whether.
template <class S>
[[nodiscard]] bool SerializeMadeAt(S& s, uint64_t& madeAtUs) {
  const bool timed = s.type() == MsgType::TimedRpc || s.type() == MsgType::TimedRpcEvent;
  // An untimed call has no place for the time, so it must be 0 here instead of being lost without
  // a sign; when reading, this relies on the field starting at 0. In a timed call 0 is refused, as
  // it stands for no time.
  if (!timed) return s.Check(madeAtUs == 0);
  return s.U64(madeAtUs) && s.Check(madeAtUs != 0);
}

/// A call as the server forwards it: the sender the server stamps, then the call's view, method
/// and arguments. `Call` is the client's RpcCall on the server's fast path, an RpcEvent otherwise.
template <class S, class Call>
[[nodiscard]] bool SerializeForwardedCall(S& s, uint32_t& senderId, Call& call, uint64_t& madeAtUs) {
  // After the sender the order is that of RpcCall without its target; the two must be changed
  // together.
  return SerializePlayerId(s, senderId) && SerializeViewId(s, call.viewId) &&
         SerializeName(s, call.method, limits::kMaxMethodNameLength) && SerializeArgs(s, call.args) &&
         SerializeMadeAt(s, madeAtUs);
}

template <class S>
[[nodiscard]] bool SerializeToken(S& s, SeatToken& token) {
  return s.Fixed(token.data(), token.size());
}

// --- client -> server ------------------------------------------------------------------------

template <class S>
[[nodiscard]] bool Serialize(S& s, Hello& m) {
  // Any protocol number decodes here, and the version is free text, so it has to be escaped before
  // it goes into a log line.
  return s.U16(m.protocol) && s.String(m.appVersion, limits::kMaxVersionLength);
}

template <class S>
[[nodiscard]] bool Serialize(S&, JoinLobby&) {
  return true;
}

template <class S>
[[nodiscard]] bool Serialize(S& s, JoinRandom& m) {
  // The bound is the enumerator RandomMatching; a mode added after it is refused until the bound
  // moves.
  return s.U8(m.expectedMaxPlayers) && s.U8(m.mode) &&
         s.Check(m.mode <= static_cast<uint8_t>(rt::MatchmakingMode::RandomMatching)) &&
         SerializeProperties(s, m.expected);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, CreateRoom& m) {
  // Any byte passes as maxPlayers, and a lobby key need not name one of the properties.
  return s.U8(m.maxPlayers) && SerializeRoomFlags(s, m.visible, m.open) && SerializeProperties(s, m.properties) &&
         SerializeKeys(s, m.lobbyKeys);
}

template <class S>
[[nodiscard]] bool Serialize(S&, Leave&) {
  return true;
}

template <class S>
[[nodiscard]] bool Serialize(S& s, SetRoomOpen& m) {
  return s.Bool(m.open);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, RpcCall& m) {
  return s.U8(m.target) && s.Check(m.target <= static_cast<uint8_t>(rt::RpcTarget::MasterClient)) &&
         SerializeViewId(s, m.viewId) && SerializeName(s, m.method, limits::kMaxMethodNameLength) &&
         SerializeArgs(s, m.args) && SerializeMadeAt(s, m.madeAtUs);
}

/// A room object, the master client's request and the event the others get alike.
template <class S>
[[nodiscard]] bool Serialize(S& s, RoomObject& m) {
  // The object takes a block of ids in a row: viewId 10 with viewCount 3 covers 10, 11 and 12, and
  // the last one must still be within the limit. A count of 0 is refused first, since the block
  // would end before it starts.
  return SerializeViewId(s, m.viewId) && s.U8(m.viewCount) &&
         s.Check(m.viewCount != 0 && m.viewCount <= limits::kMaxViewsPerObject &&
                 m.viewId + m.viewCount - 1 <= limits::kMaxViewId) &&
         SerializeName(s, m.templateName, limits::kMaxTemplateNameLength) && SerializePlacement(s, m.placement) &&
         s.U8(m.group);
}

/// A room object's first view id, to destroy it (request and event alike).
template <class S>
[[nodiscard]] bool Serialize(S& s, ViewRef& m) {
  return SerializeViewId(s, m.viewId);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, StreamData& m) {
  // Rest takes what remains of the message, so the entries must stay the last field. The limit is
  // for the whole message, hence the header is subtracted, and it is checked before
  // ValidStreamEntries walks the bytes.
  return s.U32(m.tick) && s.Rest(m.entries, m.size) &&
         s.Check(m.size <= limits::kMaxStreamMessageBytes - kStreamDataHeaderBytes) &&
         s.Check(ValidStreamEntries(m.entries, m.size));
}

template <class S>
[[nodiscard]] bool Serialize(S& s, Ping& m) {
  return s.U64(m.clientTimeUs);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, ClaimSeat& m) {
  return SerializeToken(s, m.token) && SerializeName(s, m.roomName, limits::kMaxRoomNameLength);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, ClockSync& m) {
  return s.U64(m.clientTimeUs);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, StreamAck& m) {
  return s.U32(m.tick) && s.U32(m.earlier);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, CheatReport& m) {
  // The name characters and the limit of 32 keep the reported text fit for a log line.
  return SerializeName(s, m.what, 32);
}

// --- server -> client ------------------------------------------------------------------------

template <class S>
[[nodiscard]] bool Serialize(S& s, Welcome& m) {
  return s.U16(m.protocol);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, Refused& m) {
  return s.U8(m.cause) && s.String(m.message, limits::kMaxMessageTextLength) &&
         s.Check(m.cause <= static_cast<uint8_t>(rt::DisconnectCause::DisconnectByClientLogic));
}

template <class S>
[[nodiscard]] bool Serialize(S&, LobbyJoined&) {
  return true;
}

template <class S>
[[nodiscard]] bool Serialize(S& s, JoinRandomFailed& m) {
  return s.I16(m.code) && s.String(m.message, limits::kMaxMessageTextLength);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, CreateFailed& m) {
  return s.I16(m.code) && s.String(m.message, limits::kMaxMessageTextLength);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, JoinBegin& m) {
  // The room name is plain text here, unlike in SeatReserved. nextViewId may be one past the last
  // valid id, which leaves no id to hand out.
  return s.String(m.roomName, limits::kMaxRoomNameLength) && SerializePlayerId(s, m.localId) &&
         SerializePlayerId(s, m.masterId) && s.U8(m.maxPlayers) && SerializeRoomFlags(s, m.visible, m.open) &&
         SerializeProperties(s, m.properties) && SerializeKeys(s, m.lobbyKeys) &&
         SerializeList(s, m.players, limits::kMaxPlayersListed, [&](uint32_t& p) { return SerializePlayerId(s, p); }) &&
         s.VarU32(m.nextViewId) && s.Check(m.nextViewId <= limits::kMaxViewId + 1);
}

template <class S>
[[nodiscard]] bool Serialize(S&, JoinEnd&) {
  return true;
}

template <class S>
[[nodiscard]] bool Serialize(S& s, PlayerJoined& m) {
  return SerializePlayerId(s, m.playerId);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, PlayerLeft& m) {
  // The master's id is sent whether or not it changed, and there is no value for a room without
  // one, because 0 is refused.
  return SerializePlayerId(s, m.playerId) && SerializePlayerId(s, m.masterId);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, RoomOpenChanged& m) {
  return s.Bool(m.open);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, RpcEvent& m) {
  return SerializeForwardedCall(s, m.senderId, m, m.madeAtUs);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, StreamEvent& m) {
  // The sender's id comes on top of what StreamData carried, and StreamData's size limit is not
  // applied again; the entries are.
  return SerializePlayerId(s, m.senderId) && s.U32(m.tick) && s.Rest(m.entries, m.size) &&
         s.Check(ValidStreamEntries(m.entries, m.size));
}

template <class S>
[[nodiscard]] bool Serialize(S& s, Pong& m) {
  return s.U64(m.clientTimeUs);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, ClockSyncReply& m) {
  return s.U64(m.clientTimeUs) && s.U64(m.serverTimeUs);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, StreamAckEvent& m) {
  return SerializePlayerId(s, m.readerId) && s.U32(m.tick) && s.U32(m.earlier);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, ErrorEvent& m) {
  // A viewId of 0 is accepted here, for an error that concerns no view.
  return s.I16(m.code) && s.U8(m.operation) && s.VarU32(m.viewId) && s.Check(m.viewId <= limits::kMaxViewId) &&
         s.String(m.message, limits::kMaxMessageTextLength);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, SeatReserved& m) {
  // The host must pass IsName, so one containing a colon, such as an IPv6 literal, fails here even
  // though SplitEndpoint would take it apart.
  return SerializeName(s, m.roomName, limits::kMaxRoomNameLength) && SerializeName(s, m.host, limits::kMaxHostLength) &&
         s.U16(m.port) && s.Check(m.port != 0) && SerializeToken(s, m.token);
}

template <class S>
[[nodiscard]] bool Serialize(S& s, SeatRefused& m) {
  // Reasons start at 1, so a zero byte is refused, as is a reason numbered after RoomFull.
  return s.U8(m.reason) && s.Check(m.reason >= 1 && m.reason <= static_cast<uint8_t>(SeatRefusal::RoomFull)) &&
         s.String(m.message, limits::kMaxMessageTextLength);
}

}  // namespace net::wire
