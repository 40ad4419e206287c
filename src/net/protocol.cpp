/*
 * Turns the message variants into bytes and back by pairing every variant alternative with a type
 * byte at the same index of a table. Encoding visits the variant, looks the byte up by index and
 * appends byte and body to the caller's vector, undoing the append on a refusal; decoding finds
 * the index that holds the byte and reads that alternative. Both directions run through
 * wire::Serialize. The last part writes, sizes and checks the entries inside a stream message,
 * where a view id is stored as a step from the entry before it. No state is kept between calls.
 */
#include "net/protocol.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "net/message_serialize.h"
#include "net/wire_stream.h"

namespace net {

namespace {

// The type byte of each message, in the order of its direction's variant.
constexpr MsgType kClientTypes[] = {
    MsgType::Hello,       MsgType::JoinLobby, MsgType::JoinRandom,  MsgType::CreateRoom, MsgType::Leave,
    MsgType::SetRoomOpen, MsgType::Rpc,       MsgType::Instantiate, MsgType::Destroy,    MsgType::Stream,
    MsgType::Ping,        MsgType::ClaimSeat, MsgType::ClockSync,   MsgType::StreamAck,  MsgType::CheatReport,
};
// Index 10 here is RpcEvent, as is alternative 10 of ServerMessage. TimedRpcEvent has no row of
// its own: PlainType maps it to RpcEvent before the table is searched.
constexpr MsgType kServerTypes[] = {
    MsgType::Welcome,      MsgType::Refused,         MsgType::LobbyJoined,    MsgType::JoinRandomFailed,
    MsgType::CreateFailed, MsgType::JoinBegin,       MsgType::JoinEnd,        MsgType::PlayerJoined,
    MsgType::PlayerLeft,   MsgType::RoomOpenChanged, MsgType::RpcEvent,       MsgType::InstantiateEvent,
    MsgType::DestroyEvent, MsgType::StreamEvent,     MsgType::Pong,           MsgType::Error,
    MsgType::SeatReserved, MsgType::SeatRefused,     MsgType::ClockSyncReply, MsgType::StreamAckEvent,
};
// These compare counts only. Two swapped rows would still compile and send one message under the
// other's byte, so a new message must go to the same position in table and variant.
static_assert(std::size(kClientTypes) == std::variant_size_v<ClientMessage>);
static_assert(std::size(kServerTypes) == std::variant_size_v<ServerMessage>);

// A timed call is the untimed one under its own type byte, with its time after the arguments.
MsgType TimedType(MsgType plain) {
  if (plain == MsgType::Rpc) return MsgType::TimedRpc;
  if (plain == MsgType::RpcEvent) return MsgType::TimedRpcEvent;
  return plain;
}
// The inverse of TimedType. Decoding needs it because the tables list the untimed types alone.
MsgType PlainType(MsgType type) {
  if (type == MsgType::TimedRpc) return MsgType::Rpc;
  if (type == MsgType::TimedRpcEvent) return MsgType::RpcEvent;
  return type;
}

// The requires test finds messages that have a madeAtUs field at compile time; the others keep
// their table byte. An RpcCall with madeAtUs 0 goes out as Rpc (7), with 5000 as TimedRpc (21).
template <class M>
MsgType TypeOf(const M& m, MsgType plain) {
  if constexpr (requires { m.madeAtUs; }) return m.madeAtUs ? TimedType(plain) : plain;
  else return plain;
}

// Writes the type byte and the message; on a refusal `out` goes back to what it held.
template <class M>
bool Write(const M& m, MsgType type, std::vector<uint8_t>& out) {
  // `out` may already hold other bytes, so the size limit is measured from here and not from the
  // start of the vector.
  const size_t before = out.size();
  out.push_back(static_cast<uint8_t>(type));
  WireOut s(out, type);
  // The cast is needed because the same Serialize also fills a message when decoding, and so takes
  // it by non-const reference.
  if (wire::Serialize(s, const_cast<M&>(m)) && out.size() - before <= limits::kMaxMessageBytes) return true;
  out.resize(before);
  return false;
}

// The table is a template argument, so variant and table are chosen together, and m.index() is the
// row for whichever alternative the visit hands over.
template <class Variant, const auto& kTypes>
bool EncodeAny(const Variant& m, std::vector<uint8_t>& out) {
  return std::visit([&](const auto& x) { return Write(x, TypeOf(x, kTypes[m.index()]), out); }, m);
}

template <class Variant, size_t I>
std::optional<Variant> ReadAs(WireIn& s) {
  std::variant_alternative_t<I, Variant> m{};
  if (!wire::Serialize(s, m) || !s.AtEnd()) return std::nullopt;
  return Variant(std::in_place_index<I>, std::move(m));
}

template <class Variant, const auto& kTypes, size_t... I>
std::optional<Variant> DecodeAny(const uint8_t* data, size_t size, std::index_sequence<I...>) {
  // The empty case must be refused first: the lines below read data[0] and pass on size - 1, which
  // would wrap to a huge value for 0.
  if (size == 0 || size > limits::kMaxMessageBytes) return std::nullopt;
  const auto type = static_cast<MsgType>(data[0]);
  const MsgType plain = PlainType(type);
  // The reader is given the byte as received, not the plain one, so the timed form can still be
  // told from the untimed one while the fields are read.
  WireIn s(data + 1, size - 1, type);
  // Stays nullopt when no row matches, for example when byte 64 (Welcome) reaches the
  // client-message table. The rows of a table differ, so at most one alternative reads from `s`.
  std::optional<Variant> out;
  ((kTypes[I] == plain ? (void)(out = ReadAs<Variant, I>(s)) : void()), ...);
  return out;
}

}  // namespace

// Without a default label a compiler can warn when a new MsgType has no name here. Bytes that name
// no enumerator pass through the switch to the last return.
const char* MsgTypeName(uint8_t type) {
  switch (static_cast<MsgType>(type)) {
    case MsgType::Hello: return "Hello";
    case MsgType::JoinLobby: return "JoinLobby";
    case MsgType::JoinRandom: return "JoinRandom";
    case MsgType::CreateRoom: return "CreateRoom";
    case MsgType::Leave: return "Leave";
    case MsgType::SetRoomOpen: return "SetRoomOpen";
    case MsgType::Rpc: return "Rpc";
    case MsgType::Instantiate: return "Instantiate";
    case MsgType::Destroy: return "Destroy";
    case MsgType::Stream: return "Stream";
    case MsgType::Ping: return "Ping";
    case MsgType::ClockSync: return "ClockSync";
    case MsgType::StreamAck: return "StreamAck";
    case MsgType::CheatReport: return "CheatReport";
    case MsgType::StreamAckEvent: return "StreamAckEvent";
    case MsgType::TimedRpc: return "TimedRpc";
    case MsgType::Welcome: return "Welcome";
    case MsgType::Refused: return "Refused";
    case MsgType::LobbyJoined: return "LobbyJoined";
    case MsgType::JoinRandomFailed: return "JoinRandomFailed";
    case MsgType::CreateFailed: return "CreateFailed";
    case MsgType::JoinBegin: return "JoinBegin";
    case MsgType::JoinEnd: return "JoinEnd";
    case MsgType::PlayerJoined: return "PlayerJoined";
    case MsgType::PlayerLeft: return "PlayerLeft";
    case MsgType::RoomOpenChanged: return "RoomOpenChanged";
    case MsgType::RpcEvent: return "RpcEvent";
    case MsgType::InstantiateEvent: return "InstantiateEvent";
    case MsgType::DestroyEvent: return "DestroyEvent";
    case MsgType::StreamEvent: return "StreamEvent";
    case MsgType::Pong: return "Pong";
    case MsgType::Error: return "Error";
    case MsgType::ClaimSeat: return "ClaimSeat";
    case MsgType::SeatReserved: return "SeatReserved";
    case MsgType::SeatRefused: return "SeatRefused";
    case MsgType::ClockSyncReply: return "ClockSyncReply";
    case MsgType::TimedRpcEvent: return "TimedRpcEvent";
  }
  return "?";
}

const char* SeatRefusalName(SeatRefusal r) {
  switch (r) {
    case SeatRefusal::Missing: return "no seat reservation";
    case SeatRefusal::Unknown: return "unknown token";
    case SeatRefusal::Expired: return "token expired";
    case SeatRefusal::Used: return "token already used";
    case SeatRefusal::Foreign: return "token issued for another game server or room";
    case SeatRefusal::WrongVersion: return "token issued for another game version";
    case SeatRefusal::Draining: return "game server draining";
    case SeatRefusal::DirectoryUnavailable: return "room directory unavailable";
    case SeatRefusal::RoomFull: return "room full";
  }
  return "refused";
}

// --- encoding --------------------------------------------------------------------------------

MsgType MessageType(const ClientMessage& m) {
  // Goes through TypeOf as Encode does, so a timed call is reported as TimedRpc and not by its
  // table row.
  return std::visit([&](const auto& x) { return TypeOf(x, kClientTypes[m.index()]); }, m);
}

MsgType MessageType(const ServerMessage& m) {
  return std::visit([&](const auto& x) { return TypeOf(x, kServerTypes[m.index()]); }, m);
}

bool Encode(const ClientMessage& m, std::vector<uint8_t>& out) {
  return EncodeAny<ClientMessage, kClientTypes>(m, out);
}

bool Encode(const ServerMessage& m, std::vector<uint8_t>& out) {
  return EncodeAny<ServerMessage, kServerTypes>(m, out);
}

// The time comes from the parameter and call.madeAtUs is not looked at, so the server can put its
// own bounded time in place of the one the client sent.
bool EncodeRpcEvent(uint32_t senderId, const RpcCall& call, std::vector<uint8_t>& out, uint64_t madeAtUs) {
  const size_t before = out.size();
  const MsgType type = madeAtUs ? MsgType::TimedRpcEvent : MsgType::RpcEvent;
  out.push_back(static_cast<uint8_t>(type));
  WireOut s(out, type);
  if (wire::SerializeForwardedCall(s, senderId, const_cast<RpcCall&>(call), madeAtUs) &&
      out.size() - before <= limits::kMaxMessageBytes)
    return true;
  out.resize(before);
  return false;
}

std::optional<ClientMessage> DecodeClientMessage(const uint8_t* data, size_t size) {
  return DecodeAny<ClientMessage, kClientTypes>(data, size, std::make_index_sequence<std::size(kClientTypes)>());
}

std::optional<ServerMessage> DecodeServerMessage(const uint8_t* data, size_t size) {
  return DecodeAny<ServerMessage, kServerTypes>(data, size, std::make_index_sequence<std::size(kServerTypes)>());
}

// Compares the bytes and not the pointers, so messages from two packets can be equal. With size 0
// the pointers are not used and may be null.
bool StreamData::operator==(const StreamData& o) const {
  return tick == o.tick && size == o.size && (size == 0 || std::equal(entries, entries + size, o.entries));
}

bool StreamEvent::operator==(const StreamEvent& o) const {
  return senderId == o.senderId && tick == o.tick && size == o.size &&
         (size == 0 || std::equal(entries, entries + size, o.entries));
}

// --- stream entries --------------------------------------------------------------------------

namespace {
// A varint byte carries seven bits: 127 takes one byte, 300 takes two (300 >> 7 is 2), and the
// largest uint32_t takes five.
size_t VarintSize(uint32_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}
}  // namespace

bool AppendStreamEntry(std::vector<uint8_t>& out, uint32_t previousViewId, uint32_t viewId, const uint8_t* data,
                       size_t size) {
  // What ValidStreamEntries refuses is never written.
  if (viewId <= previousViewId || viewId > limits::kMaxViewId || size > limits::kMaxStreamEntryBytes) return false;
  WireWriter w(out);
  const uint32_t delta = viewId - previousViewId;
  if (delta >= 1 && delta <= kShortEntryMaxStep && size <= kShortEntryMaxBytes) {
    // Step 2 with 5 bytes gives (5 << 3) | 1 = 41. The largest short header is (31 << 3) | 6 =
    // 254, and its low bits never reach 7, which leaves that pattern free for the long form.
    w.U8(static_cast<uint8_t>((size << 3) | (delta - 1)));
  } else {
    w.U8(kLongEntryHeader);
    w.VarU32(delta);
    w.VarU32(static_cast<uint32_t>(size));
  }
  w.Bytes(data, size);
  return true;
}

// Must choose between the two forms exactly as AppendStreamEntry does, or a budget computed from
// it would be off. Step 8 with 40 bytes takes 1 + 1 + 1 + 40 = 43. It assumes a pair of ids that
// AppendStreamEntry accepts and checks nothing itself.
size_t StreamEntrySize(uint32_t previousViewId, uint32_t viewId, size_t size) {
  const uint32_t delta = viewId - previousViewId;
  if (delta >= 1 && delta <= kShortEntryMaxStep && size <= kShortEntryMaxBytes) return 1 + size;
  return 1 + VarintSize(delta) + VarintSize(static_cast<uint32_t>(size)) + size;
}

bool ReadStreamEntryHeader(WireReader& r, uint32_t& delta, uint32_t& length) {
  uint8_t header = 0;
  if (!r.U8(header)) return false;
  // Byte 41 has low bits 1, so the step is 2, and 41 >> 3 gives length 5. Ranges are left to the
  // caller.
  if ((header & 7u) != 7u) {
    delta = (header & 7u) + 1u;
    length = header >> 3;
    return true;
  }
  // Low bits 7 with anything above them, such as 15, are refused, so the long form has a single
  // header byte.
  if (header != kLongEntryHeader) return r.Fail();
  return r.VarU32(delta) && r.VarU32(length);
}

// ForEachStreamEntry runs this first and then ignores the reader's results on its own walk, so
// whatever that walk relies on has to be checked here. Zero bytes count as valid.
bool ValidStreamEntries(const uint8_t* data, size_t size) {
  WireReader r(data, size);
  uint32_t id = 0;
  while (r.remaining() > 0) {
    uint32_t delta, len;
    const uint8_t* p;
    if (!ReadStreamEntryHeader(r, delta, len)) return false;
    // Ids go up, one view once a tick, and stay view ids.
    if (delta == 0 || delta > limits::kMaxViewId - id) return false;
    // Cannot overflow: the check above keeps id at or below kMaxViewId, so its subtraction does
    // not wrap either. From an id of kMaxViewId - 1 only a step of 1 is left.
    id += delta;
    if (len > limits::kMaxStreamEntryBytes) return false;
    if (!r.Bytes(p, len)) return false;
  }
  return r.ok();
}

}  // namespace net
