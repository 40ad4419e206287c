#include "net/protocol.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include "platform/overloaded.h"

namespace net {

namespace {

enum ArgTag : uint8_t { kArgInt = 0, kArgFloat = 1, kArgFalse = 2, kArgTrue = 3 };

uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
int32_t UnZigZag(uint32_t u) { return static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)); }

// --- shared pieces ---

void PutProperties(WireWriter& w, const rt::RoomProperties& props) {
  w.U8(static_cast<uint8_t>(props.size()));
  for (const auto& [k, v] : props) {
    w.String(k);
    w.String(v);
  }
}

bool GetProperties(WireReader& r, rt::RoomProperties& props) {
  uint8_t n;
  if (!r.U8(n)) return false;
  if (n > limits::kMaxProperties) return r.Fail();
  props.resize(n);
  for (auto& [k, v] : props)
    if (!r.String(k, limits::kMaxPropertyKeyLength) || !r.String(v, limits::kMaxPropertyValueLength)) return false;
  return true;
}

void PutKeys(WireWriter& w, const std::vector<std::string>& keys) {
  w.U8(static_cast<uint8_t>(keys.size()));
  for (const auto& k : keys) w.String(k);
}

bool GetKeys(WireReader& r, std::vector<std::string>& keys) {
  uint8_t n;
  if (!r.U8(n)) return false;
  if (n > limits::kMaxProperties) return r.Fail();
  keys.resize(n);
  for (auto& k : keys)
    if (!r.String(k, limits::kMaxPropertyKeyLength)) return false;
  return true;
}

void PutArgs(WireWriter& w, const rt::RpcArgs& args) {
  w.U8(static_cast<uint8_t>(args.size()));
  for (const auto& a : args) {
    std::visit(rt::Overloaded{
                   [&](int32_t i) { w.U8(kArgInt); w.VarU32(ZigZag(i)); },
                   [&](float f) { w.U8(kArgFloat); w.F32(f); },
                   [&](bool b) { w.U8(b ? kArgTrue : kArgFalse); },
               },
               a);
  }
}

bool GetArgs(WireReader& r, rt::RpcArgs& args) {
  uint8_t n;
  if (!r.U8(n)) return false;
  if (n > limits::kMaxRpcArgs) return r.Fail();
  args.clear();
  args.reserve(n);
  for (uint8_t i = 0; i < n; ++i) {
    uint8_t tag;
    if (!r.U8(tag)) return false;
    switch (tag) {
      case kArgInt: {
        uint32_t u;
        if (!r.VarU32(u)) return false;
        args.emplace_back(UnZigZag(u));
        break;
      }
      case kArgFloat: {
        float f;
        if (!r.F32(f)) return false;
        args.emplace_back(f);
        break;
      }
      case kArgFalse: args.emplace_back(false); break;
      case kArgTrue: args.emplace_back(true); break;
      default: return r.Fail();
    }
  }
  return true;
}

void PutPlacement(WireWriter& w, const Placement& p) {
  for (float f : p.position) w.F32(f);
  for (float f : p.rotation) w.F32(f);
}

bool GetPlacement(WireReader& r, Placement& p) {
  for (float& f : p.position)
    if (!r.F32(f)) return false;
  for (float& f : p.rotation)
    if (!r.F32(f)) return false;
  return true;
}

bool GetViewId(WireReader& r, uint32_t& id) {
  if (!r.VarU32(id)) return false;
  if (id == 0 || id > limits::kMaxViewId) return r.Fail();
  return true;
}

bool GetPlayerId(WireReader& r, uint32_t& id, bool allowZero = false) {
  if (!r.VarU32(id)) return false;
  if ((id == 0 && !allowZero) || id > limits::kMaxPlayerId) return r.Fail();
  return true;
}

// Method and template names: letters, digits, '_', '.', '-' only (they reach log lines).
bool GetName(WireReader& r, std::string& s, size_t maxLength) {
  if (!r.String(s, maxLength)) return false;
  if (s.empty()) return r.Fail();
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-')) return r.Fail();
  return true;
}

bool GetViewCount(WireReader& r, uint32_t viewId, uint8_t& count) {
  if (!r.U8(count)) return false;
  if (count == 0 || count > limits::kMaxViewsPerObject) return r.Fail();
  if (viewId + count - 1 > limits::kMaxViewId) return r.Fail();
  return true;
}

}  // namespace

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

void Encode(const ClientMessage& m, std::vector<uint8_t>& out) {
  WireWriter w(out);
  std::visit(rt::Overloaded{
                 [&](const Hello& h) {
                   w.U8(static_cast<uint8_t>(MsgType::Hello));
                   w.U16(h.protocol);
                   w.String(h.appVersion);
                 },
                 [&](const JoinLobby&) { w.U8(static_cast<uint8_t>(MsgType::JoinLobby)); },
                 [&](const JoinRandom& j) {
                   w.U8(static_cast<uint8_t>(MsgType::JoinRandom));
                   w.U8(j.expectedMaxPlayers);
                   w.U8(j.mode);
                   PutProperties(w, j.expected);
                 },
                 [&](const CreateRoom& c) {
                   w.U8(static_cast<uint8_t>(MsgType::CreateRoom));
                   w.U8(c.maxPlayers);
                   w.U8(static_cast<uint8_t>((c.visible ? 1 : 0) | (c.open ? 2 : 0)));
                   PutProperties(w, c.properties);
                   PutKeys(w, c.lobbyKeys);
                 },
                 [&](const Leave&) { w.U8(static_cast<uint8_t>(MsgType::Leave)); },
                 [&](const SetRoomOpen& s) {
                   w.U8(static_cast<uint8_t>(MsgType::SetRoomOpen));
                   w.Bool(s.open);
                 },
                 [&](const RpcCall& c) {
                   w.U8(static_cast<uint8_t>(c.madeAtUs ? MsgType::TimedRpc : MsgType::Rpc));
                   w.U8(c.target);
                   w.VarU32(c.viewId);
                   w.String(c.method);
                   PutArgs(w, c.args);
                   if (c.madeAtUs) w.U64(c.madeAtUs);
                 },
                 [&](const InstantiateRequest& i) {
                   w.U8(static_cast<uint8_t>(MsgType::Instantiate));
                   w.VarU32(i.viewId);
                   w.U8(i.viewCount);
                   w.String(i.templateName);
                   PutPlacement(w, i.placement);
                   w.U8(i.group);
                 },
                 [&](const DestroyRequest& d) {
                   w.U8(static_cast<uint8_t>(MsgType::Destroy));
                   w.VarU32(d.viewId);
                 },
                 [&](const StreamData& s) {
                   w.U8(static_cast<uint8_t>(MsgType::Stream));
                   w.U32(s.tick);
                   w.Bytes(s.entries, s.size);
                 },
                 [&](const Ping& p) {
                   w.U8(static_cast<uint8_t>(MsgType::Ping));
                   w.U64(p.clientTimeUs);
                 },
                 [&](const ClaimSeat& c) {
                   w.U8(static_cast<uint8_t>(MsgType::ClaimSeat));
                   w.Bytes(c.token.data(), c.token.size());
                   w.String(c.roomName);
                 },
                 [&](const ClockSync& p) {
                   w.U8(static_cast<uint8_t>(MsgType::ClockSync));
                   w.U64(p.clientTimeUs);
                 },
             },
             m);
}

void Encode(const ServerMessage& m, std::vector<uint8_t>& out) {
  WireWriter w(out);
  std::visit(rt::Overloaded{
                 [&](const Welcome& x) {
                   w.U8(static_cast<uint8_t>(MsgType::Welcome));
                   w.U16(x.protocol);
                 },
                 [&](const Refused& x) {
                   w.U8(static_cast<uint8_t>(MsgType::Refused));
                   w.U8(x.cause);
                   w.String(x.message);
                 },
                 [&](const LobbyJoined&) { w.U8(static_cast<uint8_t>(MsgType::LobbyJoined)); },
                 [&](const JoinRandomFailed& x) {
                   w.U8(static_cast<uint8_t>(MsgType::JoinRandomFailed));
                   w.I16(x.code);
                   w.String(x.message);
                 },
                 [&](const CreateFailed& x) {
                   w.U8(static_cast<uint8_t>(MsgType::CreateFailed));
                   w.I16(x.code);
                   w.String(x.message);
                 },
                 [&](const JoinBegin& x) {
                   w.U8(static_cast<uint8_t>(MsgType::JoinBegin));
                   w.String(x.roomName);
                   w.VarU32(x.localId);
                   w.VarU32(x.masterId);
                   w.U8(x.maxPlayers);
                   w.U8(static_cast<uint8_t>((x.visible ? 1 : 0) | (x.open ? 2 : 0)));
                   PutProperties(w, x.properties);
                   PutKeys(w, x.lobbyKeys);
                   w.U8(static_cast<uint8_t>(x.players.size()));
                   for (uint32_t p : x.players) w.VarU32(p);
                   w.VarU32(x.nextViewId);
                 },
                 [&](const JoinEnd&) { w.U8(static_cast<uint8_t>(MsgType::JoinEnd)); },
                 [&](const PlayerJoined& x) {
                   w.U8(static_cast<uint8_t>(MsgType::PlayerJoined));
                   w.VarU32(x.playerId);
                 },
                 [&](const PlayerLeft& x) {
                   w.U8(static_cast<uint8_t>(MsgType::PlayerLeft));
                   w.VarU32(x.playerId);
                   w.VarU32(x.masterId);
                 },
                 [&](const RoomOpenChanged& x) {
                   w.U8(static_cast<uint8_t>(MsgType::RoomOpenChanged));
                   w.Bool(x.open);
                 },
                 [&](const RpcEvent& x) {
                   w.U8(static_cast<uint8_t>(x.madeAtUs ? MsgType::TimedRpcEvent : MsgType::RpcEvent));
                   w.VarU32(x.senderId);
                   w.VarU32(x.viewId);
                   w.String(x.method);
                   PutArgs(w, x.args);
                   if (x.madeAtUs) w.U64(x.madeAtUs);
                 },
                 [&](const InstantiateEvent& x) {
                   w.U8(static_cast<uint8_t>(MsgType::InstantiateEvent));
                   w.VarU32(x.viewId);
                   w.U8(x.viewCount);
                   w.String(x.templateName);
                   PutPlacement(w, x.placement);
                   w.U8(x.group);
                 },
                 [&](const DestroyEvent& x) {
                   w.U8(static_cast<uint8_t>(MsgType::DestroyEvent));
                   w.VarU32(x.viewId);
                 },
                 [&](const StreamEvent& x) {
                   w.U8(static_cast<uint8_t>(MsgType::StreamEvent));
                   w.VarU32(x.senderId);
                   w.U32(x.tick);
                   w.Bytes(x.entries, x.size);
                 },
                 [&](const Pong& x) {
                   w.U8(static_cast<uint8_t>(MsgType::Pong));
                   w.U64(x.clientTimeUs);
                 },
                 [&](const ClockSyncReply& x) {
                   w.U8(static_cast<uint8_t>(MsgType::ClockSyncReply));
                   w.U64(x.clientTimeUs);
                   w.U64(x.serverTimeUs);
                 },
                 [&](const ErrorEvent& x) {
                   w.U8(static_cast<uint8_t>(MsgType::Error));
                   w.I16(x.code);
                   w.U8(x.operation);
                   w.VarU32(x.viewId);
                   w.String(x.message);
                 },
                 [&](const SeatReserved& x) {
                   w.U8(static_cast<uint8_t>(MsgType::SeatReserved));
                   w.String(x.roomName);
                   w.String(x.host);
                   w.U16(x.port);
                   w.Bytes(x.token.data(), x.token.size());
                 },
                 [&](const SeatRefused& x) {
                   w.U8(static_cast<uint8_t>(MsgType::SeatRefused));
                   w.U8(x.reason);
                   w.String(x.message);
                 },
             },
             m);
}

void EncodeRpcEvent(uint32_t senderId, const RpcCall& call, std::vector<uint8_t>& out, uint64_t madeAtUs) {
  WireWriter w(out);
  w.U8(static_cast<uint8_t>(madeAtUs ? MsgType::TimedRpcEvent : MsgType::RpcEvent));
  w.VarU32(senderId);
  w.VarU32(call.viewId);
  w.String(call.method);
  PutArgs(w, call.args);
  if (madeAtUs) w.U64(madeAtUs);
}

// --- decoding --------------------------------------------------------------------------------

namespace {

template <class T>
std::optional<T> Done(WireReader& r, T&& value) {
  if (!r.AtEnd()) return std::nullopt;
  return std::optional<T>(std::move(value));
}

bool GetFlags(WireReader& r, bool& visible, bool& open) {
  uint8_t f;
  if (!r.U8(f)) return false;
  if (f & ~3u) return r.Fail();
  visible = f & 1;
  open = f & 2;
  return true;
}

}  // namespace

std::optional<ClientMessage> DecodeClientMessage(const uint8_t* data, size_t size) {
  if (size == 0 || size > limits::kMaxMessageBytes) return std::nullopt;
  WireReader r(data, size);
  uint8_t type;
  (void)r.U8(type);
  switch (static_cast<MsgType>(type)) {
    case MsgType::Hello: {
      Hello m;
      if (!r.U16(m.protocol)) return std::nullopt;
      if (!r.String(m.appVersion, limits::kMaxVersionLength)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::JoinLobby: return Done<ClientMessage>(r, JoinLobby{});
    case MsgType::JoinRandom: {
      JoinRandom m;
      if (!r.U8(m.expectedMaxPlayers) || !r.U8(m.mode)) return std::nullopt;
      if (m.mode > 2) return std::nullopt;
      if (!GetProperties(r, m.expected)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::CreateRoom: {
      CreateRoom m;
      if (!r.U8(m.maxPlayers) || !GetFlags(r, m.visible, m.open)) return std::nullopt;
      if (!GetProperties(r, m.properties) || !GetKeys(r, m.lobbyKeys)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::Leave: return Done<ClientMessage>(r, Leave{});
    case MsgType::SetRoomOpen: {
      SetRoomOpen m;
      if (!r.Bool(m.open)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::Rpc:
    case MsgType::TimedRpc: {
      RpcCall m;
      if (!r.U8(m.target) || m.target > 2) return std::nullopt;
      if (!GetViewId(r, m.viewId)) return std::nullopt;
      if (!GetName(r, m.method, limits::kMaxMethodNameLength)) return std::nullopt;
      if (!GetArgs(r, m.args)) return std::nullopt;
      if (static_cast<MsgType>(type) == MsgType::TimedRpc && (!r.U64(m.madeAtUs) || m.madeAtUs == 0)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::Instantiate: {
      InstantiateRequest m;
      if (!GetViewId(r, m.viewId) || !GetViewCount(r, m.viewId, m.viewCount)) return std::nullopt;
      if (!GetName(r, m.templateName, limits::kMaxTemplateNameLength)) return std::nullopt;
      if (!GetPlacement(r, m.placement) || !r.U8(m.group)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::Destroy: {
      DestroyRequest m;
      if (!GetViewId(r, m.viewId)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::Stream: {
      if (size > limits::kMaxStreamMessageBytes) return std::nullopt;
      StreamData m;
      if (!r.U32(m.tick)) return std::nullopt;
      m.entries = data + r.position();
      m.size = r.remaining();
      if (!ValidStreamEntries(m.entries, m.size)) return std::nullopt;
      return ClientMessage(m);
    }
    case MsgType::Ping: {
      Ping m;
      if (!r.U64(m.clientTimeUs)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::ClaimSeat: {
      ClaimSeat m;
      const uint8_t* t = nullptr;
      if (!r.Bytes(t, m.token.size())) return std::nullopt;
      std::copy(t, t + m.token.size(), m.token.begin());
      if (!GetName(r, m.roomName, limits::kMaxRoomNameLength)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    case MsgType::ClockSync: {
      ClockSync m;
      if (!r.U64(m.clientTimeUs)) return std::nullopt;
      return Done<ClientMessage>(r, std::move(m));
    }
    default: return std::nullopt;
  }
}

std::optional<ServerMessage> DecodeServerMessage(const uint8_t* data, size_t size) {
  if (size == 0 || size > limits::kMaxMessageBytes) return std::nullopt;
  WireReader r(data, size);
  uint8_t type;
  (void)r.U8(type);
  switch (static_cast<MsgType>(type)) {
    case MsgType::Welcome: {
      Welcome m;
      if (!r.U16(m.protocol)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::Refused: {
      Refused m;
      if (!r.U8(m.cause) || !r.String(m.message, limits::kMaxMessageTextLength)) return std::nullopt;
      if (m.cause > static_cast<uint8_t>(rt::DisconnectCause::DisconnectByClientLogic)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::LobbyJoined: return Done<ServerMessage>(r, LobbyJoined{});
    case MsgType::JoinRandomFailed: {
      JoinRandomFailed m;
      if (!r.I16(m.code) || !r.String(m.message, limits::kMaxMessageTextLength)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::CreateFailed: {
      CreateFailed m;
      if (!r.I16(m.code) || !r.String(m.message, limits::kMaxMessageTextLength)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::JoinBegin: {
      JoinBegin m;
      if (!r.String(m.roomName, limits::kMaxRoomNameLength)) return std::nullopt;
      if (!GetPlayerId(r, m.localId) || !GetPlayerId(r, m.masterId)) return std::nullopt;
      if (!r.U8(m.maxPlayers) || !GetFlags(r, m.visible, m.open)) return std::nullopt;
      if (!GetProperties(r, m.properties) || !GetKeys(r, m.lobbyKeys)) return std::nullopt;
      uint8_t n;
      if (!r.U8(n)) return std::nullopt;
      m.players.resize(n);
      for (auto& p : m.players)
        if (!GetPlayerId(r, p)) return std::nullopt;
      if (!r.VarU32(m.nextViewId) || m.nextViewId > limits::kMaxViewId + 1) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::JoinEnd: return Done<ServerMessage>(r, JoinEnd{});
    case MsgType::PlayerJoined: {
      PlayerJoined m;
      if (!GetPlayerId(r, m.playerId)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::PlayerLeft: {
      PlayerLeft m;
      if (!GetPlayerId(r, m.playerId) || !GetPlayerId(r, m.masterId)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::RoomOpenChanged: {
      RoomOpenChanged m;
      if (!r.Bool(m.open)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::RpcEvent:
    case MsgType::TimedRpcEvent: {
      RpcEvent m;
      if (!GetPlayerId(r, m.senderId) || !GetViewId(r, m.viewId)) return std::nullopt;
      if (!GetName(r, m.method, limits::kMaxMethodNameLength) || !GetArgs(r, m.args)) return std::nullopt;
      if (static_cast<MsgType>(type) == MsgType::TimedRpcEvent && (!r.U64(m.madeAtUs) || m.madeAtUs == 0))
        return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::InstantiateEvent: {
      InstantiateEvent m;
      if (!GetViewId(r, m.viewId) || !GetViewCount(r, m.viewId, m.viewCount)) return std::nullopt;
      if (!GetName(r, m.templateName, limits::kMaxTemplateNameLength)) return std::nullopt;
      if (!GetPlacement(r, m.placement) || !r.U8(m.group)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::DestroyEvent: {
      DestroyEvent m;
      if (!GetViewId(r, m.viewId)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::StreamEvent: {
      StreamEvent m;
      if (!GetPlayerId(r, m.senderId) || !r.U32(m.tick)) return std::nullopt;
      m.entries = data + r.position();
      m.size = r.remaining();
      if (!ValidStreamEntries(m.entries, m.size)) return std::nullopt;
      return ServerMessage(m);
    }
    case MsgType::Pong: {
      Pong m;
      if (!r.U64(m.clientTimeUs)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::ClockSyncReply: {
      ClockSyncReply m;
      if (!r.U64(m.clientTimeUs) || !r.U64(m.serverTimeUs)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::Error: {
      ErrorEvent m;
      if (!r.I16(m.code) || !r.U8(m.operation) || !r.VarU32(m.viewId)) return std::nullopt;
      if (m.viewId > limits::kMaxViewId) return std::nullopt;
      if (!r.String(m.message, limits::kMaxMessageTextLength)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::SeatReserved: {
      SeatReserved m;
      if (!GetName(r, m.roomName, limits::kMaxRoomNameLength)) return std::nullopt;
      if (!GetName(r, m.host, limits::kMaxHostLength) || !r.U16(m.port) || m.port == 0) return std::nullopt;
      const uint8_t* t = nullptr;
      if (!r.Bytes(t, m.token.size())) return std::nullopt;
      std::copy(t, t + m.token.size(), m.token.begin());
      return Done<ServerMessage>(r, std::move(m));
    }
    case MsgType::SeatRefused: {
      SeatRefused m;
      if (!r.U8(m.reason) || m.reason < 1 || m.reason > static_cast<uint8_t>(SeatRefusal::RoomFull)) return std::nullopt;
      if (!r.String(m.message, limits::kMaxMessageTextLength)) return std::nullopt;
      return Done<ServerMessage>(r, std::move(m));
    }
    default: return std::nullopt;
  }
}

// --- stream entries --------------------------------------------------------------------------

namespace {
size_t VarintSize(uint32_t v) {
  size_t n = 1;
  while (v >= 0x80) { v >>= 7; ++n; }
  return n;
}
}  // namespace

void AppendStreamEntry(std::vector<uint8_t>& out, uint32_t previousViewId, uint32_t viewId, const uint8_t* data,
                       size_t size) {
  WireWriter w(out);
  const uint32_t delta = viewId - previousViewId;
  if (delta >= 1 && delta <= kShortEntryMaxStep && size <= kShortEntryMaxBytes) {
    w.U8(static_cast<uint8_t>((size << 3) | (delta - 1)));
  } else {
    w.U8(kLongEntryHeader);
    w.VarU32(delta);
    w.VarU32(static_cast<uint32_t>(size));
  }
  w.Bytes(data, size);
}

size_t StreamEntrySize(uint32_t previousViewId, uint32_t viewId, size_t size) {
  const uint32_t delta = viewId - previousViewId;
  if (delta >= 1 && delta <= kShortEntryMaxStep && size <= kShortEntryMaxBytes) return 1 + size;
  return 1 + VarintSize(delta) + VarintSize(static_cast<uint32_t>(size)) + size;
}

bool ReadStreamEntryHeader(WireReader& r, uint32_t& delta, uint32_t& length) {
  uint8_t header = 0;
  if (!r.U8(header)) return false;
  if ((header & 7u) != 7u) {
    delta = (header & 7u) + 1u;
    length = header >> 3;
    return true;
  }
  if (header != kLongEntryHeader) return r.Fail();
  return r.VarU32(delta) && r.VarU32(length);
}

bool ValidStreamEntries(const uint8_t* data, size_t size) {
  WireReader r(data, size);
  uint32_t id = 0;
  while (r.remaining() > 0) {
    uint32_t delta, len;
    const uint8_t* p;
    if (!ReadStreamEntryHeader(r, delta, len)) return false;
    // Ids go up, one view once a tick, and stay view ids.
    if (delta == 0 || delta > limits::kMaxViewId - id) return false;
    id += delta;
    if (len > limits::kMaxStreamEntryBytes) return false;
    if (!r.Bytes(p, len)) return false;
  }
  return r.ok();
}

}  // namespace net
