/*
 * Runs a client's conversation with the room servers as a state machine that reports to a
 * listener. Service drives it: deferred reports go out first, then the transport is pumped into
 * in_, then the stored messages are decoded and handled. Outgoing messages wait in out_ or
 * outPing_ until a flush, an acknowledgement or a polite close hands them over. Joining a room may
 * replace the master connection with one to a game server, and leaving that room leads back. Each
 * reset of the connection raises generation_, which code compares after calling the listener,
 * since the listener may have ended the connection.
 */
#include "net/client_session.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <variant>

#ifndef __EMSCRIPTEN__
#include "net/enet_transport.h"
#endif
#include "platform/overloaded.h"

namespace net {

namespace {

constexpr uint8_t kDisconnectMarker = 0xff;  // an "incoming" entry standing for the transport's disconnect
constexpr int64_t kPingIntervalUs = 500'000;
// A due ping waits this long at most for the next flush to ride with.
constexpr int64_t kPingRideUs = 100'000;  // the longest gap between two ticks
// Echoed times that seem older than this, or that lie in the future, are not used as samples.
constexpr int64_t kMaxSaneRttUs = 60'000'000;

}  // namespace

ClientSession::ClientSession(SessionListener& listener, LogFn log, ClockFn clock)
    : listener_(listener),
      log_(std::move(log)),
      now_(clock ? std::move(clock) : ClockFn([] { return NowMicros(); })),
      out_(0x51),
      outPing_(0x52),
      in_(0x53) {}

// Nobody services the session after this, so the goodbye is given its time here: the second call
// blocks until the closing transports are done.
ClientSession::~ClientSession() {
  CloseTransport(true);
  ServiceClosing(true);
}

void ClientSession::Log(const std::string& line) const {
  if (log_) log_(line);
  else std::fprintf(stderr, "net: %s\n", line.c_str());
}

// Stays true during the change from master to game server, although the transport is replaced
// meanwhile. ConnectingToMasterserver does not count, neither on the first connect nor on the way
// back from a game server.
bool ClientSession::connected() const {
  switch (state_) {
    case rt::ClientState::ConnectedToMaster:
    case rt::ClientState::JoinedLobby:
    case rt::ClientState::Joining:
    case rt::ClientState::Joined:
    case rt::ClientState::DisconnectingFromMasterserver:
    case rt::ClientState::ConnectingToGameserver:
    case rt::ClientState::ConnectedToGameserver:
    case rt::ClientState::Leaving:
    case rt::ClientState::DisconnectingFromGameserver: return true;
    default: return false;
  }
}

void ClientSession::SetState(rt::ClientState s) {
  if (s == state_) return;
  // Stored before the report, so a listener that asks for the state sees the new one.
  state_ = s;
  listener_.OnStateChanged(s);
}

// Forgets what belongs to one connection. The leg, the seat and the server addresses are left
// alone, as they outlive a change of server; the callers set those themselves.
void ClientSession::ResetConnectionState() {
  welcomed_ = false;
  refusedCause_ = 0;
  room_ = rt::Room{};
  localId_ = 0;
  nextViewId_ = rt::kFirstRoomViewId;
  collectingJoin_ = false;
  joinBacklog_.clear();
  rttCount_ = rttNext_ = 0;
  lastPingUs_ = 0;
  pingDueSinceUs_ = 0;
  unansweredSinceUs_ = 0;
  clock_.Reset();
  // Tells loops and handlers still on the stack that the connection they were working for is gone.
  ++generation_;
}

// --- connecting and closing ------------------------------------------------------------------

bool ClientSession::Connect(const std::string& host, uint16_t port, const std::string& appVersion, bool autoJoinLobby,
                            uint32_t timeoutMs) {
  // The state is tested as well as the transport: after a failed open there is no transport, but
  // the attempt counts as running until Service has reported the failure.
  if (transport_ || state_ == rt::ClientState::ConnectingToMasterserver || connected()) return false;
  // Connecting again straight after a disconnect: the old connection's goodbye is not news.
  std::erase(deferred_, Deferred::LocalDisconnect);
  ResetConnectionState();
  appVersion_ = appVersion;
  autoJoinLobby_ = autoJoinLobby;
  masterHost_ = host;
  masterPort_ = port;
  timeoutMs_ = timeoutMs;
  leg_ = Leg::Master;
  returningToMaster_ = false;
  SetState(rt::ClientState::ConnectingToMasterserver);
  OpenTransport(host, port);
  // True means that the attempt began. A bad address or a missing socket also gets here and is
  // reported through OnFailedToConnect by a later Service.
  return true;
}

// Replaces the queues' contents and starts an attempt. Failures go into deferred_ instead of
// straight to the listener, so it is not called back from inside Connect or LeaveRoom.
void ClientSession::OpenTransport(const std::string& host, uint16_t port) {
  // What was queued for or received from the previous server must not mix with the new connection.
  out_.Clear();
  outPing_.Clear();
  in_.Clear();
#ifdef __EMSCRIPTEN__
  // A page has no UDP: its transport is always named (the page's WebSocket).
  std::unique_ptr<ClientTransport> t = makeTransport_ ? makeTransport_() : nullptr;
#else
  std::unique_ptr<ClientTransport> t = makeTransport_ ? makeTransport_() : MakeEnetClientTransport();
#endif
  const ClientTransport::OpenError error = t ? t->Open(host, port, timeoutMs_) : ClientTransport::OpenError::NoSocket;
  if (error == ClientTransport::OpenError::Unresolved) {
    Log("cannot resolve server address " + host);
    deferred_.push_back(Deferred::ResolveFailed);
    return;
  }
  if (error != ClientTransport::OpenError::None) {
    Log("cannot open a socket");
    deferred_.push_back(Deferred::SocketFailed);
    return;
  }
  transport_ = std::move(t);
  silenceLimitMs_ = timeoutMs_;
}

// A master reserved a seat: close the master connection and take the seat on the game server.
void ClientSession::GoToGameServer(const SeatReserved& seat) {
  SetState(rt::ClientState::DisconnectingFromMasterserver);
  CloseTransport(true);
  ResetConnectionState();
  // Kept until the game server's Welcome, whose handler claims the seat with this token and room
  // name. Stored after the reset, together with the leg that makes that handler choose the claim.
  seat_ = seat;
  leg_ = Leg::Game;
  SetState(rt::ClientState::ConnectingToGameserver);
  OpenTransport(seat.host, seat.port);
}

// Returns without waiting on either path. OnLeftRoom follows later: from the next Service when the
// room was on the master server, or after the master's new Welcome when a game server had to be
// left.
bool ClientSession::LeaveRoom() {
  if (!inRoom()) return false;
  SetState(rt::ClientState::Leaving);
  Queue(Leave{}, kChannelReliable, true);
  if (leg_ == Leg::Master) {
    // The room lived on this server: stay connected to it.
    Flush();
    // Only the room is cleared. The connection goes on, so its clock, round-trip samples and
    // generation_ must survive.
    room_ = rt::Room{};
    localId_ = 0;
    nextViewId_ = rt::kFirstRoomViewId;
    SetState(rt::ClientState::ConnectedToMaster);
    deferred_.push_back(Deferred::LeftRoom);
    return true;
  }
  SetState(rt::ClientState::DisconnectingFromGameserver);
  // The polite close hands over the queued Leave before its own goodbye, so no Flush is needed
  // here.
  CloseTransport(true);
  ResetConnectionState();
  leg_ = Leg::Master;
  // Makes the next Welcome report OnLeftRoom before it goes on to the lobby or the master report.
  returningToMaster_ = true;
  SetState(rt::ClientState::ConnectingToMasterserver);
  OpenTransport(masterHost_, masterPort_);
  return true;
}

void ClientSession::Disconnect() {
  if (state_ == rt::ClientState::PeerCreated || state_ == rt::ClientState::Disconnected ||
      state_ == rt::ClientState::Disconnecting)
    return;
  if (welcomed_) Queue(Leave{}, kChannelReliable, true);  // the others hear of it at once
  CloseTransport(true);
  ResetConnectionState();
  leg_ = Leg::Master;
  returningToMaster_ = false;
  SetState(rt::ClientState::Disconnecting);
  // The listener hears of it from the next Service; a Connect made before that removes the entry.
  deferred_.push_back(Deferred::LocalDisconnect);
}

// Ends the current transport in one of two ways. A polite close moves it to closing_, where
// ServiceClosing lets it finish while a new transport may already be opening; an abrupt one ends
// at once. Both empty the queues, so messages received but not yet handled are lost.
void ClientSession::CloseTransport(bool polite) {
  if (!transport_) return;
  if (polite && transport_->connected()) {
    // Everything queued goes out first (even under a simulated lag), then the goodbye.
    out_.ReleaseAll([&](HeldPacket& p) { Hand(p); });
    transport_->BeginClose(static_cast<uint32_t>(CloseCode::ClientLeft));
    closing_.push_back(std::move(transport_));
  } else {
    transport_->CloseNow(static_cast<uint32_t>(CloseCode::ClientLeft), true);
    // A transport still reporting (this close came from one of its reports) goes once it is done.
    if (pumping_) retired_.push_back(std::move(transport_));
  }
  // Destroys the transport only after an abrupt close outside a pump; in the other cases it has
  // been moved away and the pointer is already empty.
  transport_.reset();
  out_.Clear();
  outPing_.Clear();
  in_.Clear();
}

// Without `wait` this is a single pass that removes the transports reporting they are done. With
// it, the passes repeat, each followed by a longer call on the first one left, until the list is
// empty.
void ClientSession::ServiceClosing(bool wait) {
  while (!closing_.empty()) {
    std::erase_if(closing_, [](const std::unique_ptr<ClientTransport>& t) { return t->ServiceClose(0); });
    if (!wait || closing_.empty()) return;
    if (closing_.front()->ServiceClose(5)) closing_.erase(closing_.begin());
  }
}

// Turns a close code into the cause the game is told. A cause from an earlier Refused message is
// more exact than the Incompatible code and wins over it. Codes without a case are judged by
// progress: a timeout after the welcome, a failed connect before it.
rt::DisconnectCause ClientSession::CauseFor(uint32_t code) const {
  switch (static_cast<CloseCode>(code)) {
    case CloseCode::ServerFull: return rt::DisconnectCause::MaxCcuReached;
    case CloseCode::Incompatible:
      return refusedCause_ ? static_cast<rt::DisconnectCause>(refusedCause_) : rt::DisconnectCause::IncompatibleProtocol;
    case CloseCode::ServerShutdown:
    case CloseCode::SeatRefused:
    case CloseCode::DirectoryUnavailable:
    case CloseCode::Malformed:
    case CloseCode::Flooding:
    case CloseCode::SendQueueFull:
    case CloseCode::Silent: return rt::DisconnectCause::DisconnectByServerLogic;
    default: return welcomed_ ? rt::DisconnectCause::ServerTimeout : rt::DisconnectCause::ExceptionOnConnect;
  }
}

void ClientSession::EndConnection(rt::DisconnectCause cause) {
  // A join that never got into its room (refused by the server, or a game server that could
  // not be reached or refused the seat) is a failed connection, as the game reports it.
  const bool reachedRoom = leg_ == Leg::Master ? refusedCause_ == 0 : state_ == rt::ClientState::Joined;
  // Worked out before the reset, which clears welcomed_ and refusedCause_. A game server that
  // welcomes the client but refuses its seat leaves the state at Joining, so the result is false
  // and OnFailedToConnect is called.
  const bool established = welcomed_ && reachedRoom;
  CloseTransport(false);
  ResetConnectionState();
  leg_ = Leg::Master;
  returningToMaster_ = false;
  SetState(rt::ClientState::Disconnected);
  // Called last, with the transport gone and the state Disconnected, so a Connect made from inside
  // the report is accepted.
  if (established) listener_.OnDisconnected(cause);
  else listener_.OnFailedToConnect(cause);
}

void ClientSession::ProtocolFailure(const std::string& what) {
  Log("protocol error: " + what + "; closing the connection");
  // Closed here first, so that the first code the transport gets is Malformed and not the
  // ClientLeft that CloseTransport passes.
  if (transport_) transport_->CloseNow(static_cast<uint32_t>(CloseCode::Malformed), true);
  EndConnection(rt::DisconnectCause::ProtocolError);
}

// --- servicing -------------------------------------------------------------------------------

void ClientSession::Service() {
  ServiceClosing(false);
  if (!deferred_.empty()) {
    // Worked on as a separate list because the listener may call Connect, Disconnect or LeaveRoom,
    // which change deferred_. What they add waits for the next Service.
    const std::vector<Deferred> due = std::move(deferred_);
    deferred_.clear();
    for (Deferred d : due) {
      if (d == Deferred::LocalDisconnect) {
        if (state_ == rt::ClientState::Disconnecting) SetState(rt::ClientState::Disconnected);
        listener_.OnDisconnected(rt::DisconnectCause::DisconnectByClientLogic);
      } else if (d == Deferred::LeftRoom) {
        // Dropped when the session has moved on since, for example through a Disconnect.
        if (state_ != rt::ClientState::ConnectedToMaster) continue;
        listener_.OnLeftRoom();
        if (autoJoinLobby_) {
          Queue(JoinLobby{}, kChannelReliable, true);
          Flush();
        } else {
          listener_.OnConnectedToMaster();
        }
      } else if (!transport_ && (state_ == rt::ClientState::ConnectingToMasterserver ||
                                 state_ == rt::ClientState::ConnectingToGameserver)) {
        // Reached only while the session still waits for the failed open. After a Disconnect in
        // between, the state is Disconnecting, so this failure is passed over and only the
        // disconnect is reported.
        leg_ = Leg::Master;
        SetState(rt::ClientState::Disconnected);
        listener_.OnFailedToConnect(d == Deferred::ResolveFailed ? rt::DisconnectCause::InvalidServerAddress
                                                                 : rt::DisconnectCause::ExceptionOnConnect);
      }
    }
  }
  // Set again by OnAcknowledging when due messages go out with an acknowledgement during this
  // call.
  rode_ = false;
  if (!transport_) {
    rideArmed_ = false;
    ride_ = nullptr;
    return;
  }
  // A device that was not serviced for longer than the server waits for a silent player in a
  // room (stopped, suspended, a frame that never ended) has been dropped from its match: what
  // came meanwhile is read first (the server's goodbye, the match's end), then the room is left
  // before the device can play on.
  const int64_t before = Now();
  // The first call has no earlier one to measure from and counts as no stall.
  const int64_t stalledMs = lastServiceUs_ != 0 ? (before - lastServiceUs_) / 1000 : 0;
  const bool stalled = stalledMs > static_cast<int64_t>(kInRoomSilenceMs);
  lastServiceUs_ = before;
  PumpTransport();
  // A callback that met no acknowledgement during this pump lapses; it does not run in a later
  // Service unless it is armed again.
  rideArmed_ = false;
  ride_ = nullptr;
  ProcessIncoming();
  // Handling a message may have ended the connection. If it moved the session to a game server
  // instead, transport_ is the new one and welcomed_ is false, so the silence check and the probes
  // below stay idle until the next Welcome.
  if (!transport_) return;
  if (stalled && inRoom()) {
    Log("this device was not serviced for " + std::to_string(stalledMs) +
        " ms, longer than the server waits for a silent player; the connection is lost");
    transport_->CloseNow(0, false);
    EndConnection(rt::DisconnectCause::ServerTimeout);
    return;
  }
  const int64_t now = Now();
  // A server that died says nothing more; the transport's own timeout (ENet's backs off) can
  // take half as long again as the limit to notice. Silence counts from the first ping left
  // unanswered, so a client that was not serviced for a while (a long frame, a stalled caller)
  // does not blame the server for what it never asked.
  if (welcomed_ && unansweredSinceUs_ != 0 && now - unansweredSinceUs_ > static_cast<int64_t>(silenceLimitMs_) * 1000) {
    Log("the room server has been silent for " + std::to_string(silenceLimitMs_ / 1000) + " s; the connection is lost");
    transport_->CloseNow(0, false);
    EndConnection(rt::DisconnectCause::ServerTimeout);
    return;
  }
  // The probes ride with the next flush of the other messages (one datagram, not two); a caller
  // that does not flush gets them out a little later on their own.
  if (welcomed_ && now - lastPingUs_ >= kPingIntervalUs) {
    // With the last ping at 0 ms, the next is due at 500 ms. A Flush soon after takes it along;
    // otherwise the first Service at least 100 ms after it was found due queues it here.
    if (pingDueSinceUs_ == 0) pingDueSinceUs_ = now;
    if (now - pingDueSinceUs_ >= kPingRideUs) QueuePings(now);
  }
  // Runs even when no ping was queued just now, since a simulated lag may have held back earlier
  // ones until this moment. The transport is flushed only if a probe was handed over.
  if (ReleasePings(now)) {
    PingTransportIfDue();
    transport_->Flush();
  }
}

bool ClientSession::transportPingDue() const { return transport_ && transport_->keepAliveDue(); }

// Hints that a flush is worth making soon: a due ping has waited half of its 100 ms, or the
// transport, asked with 50 ms, reports its keep-alive as due. A caller that flushes then spares
// the probes a datagram of their own.
bool ClientSession::keepAliveWaiting() const {
  if (!welcomed_) return false;
  constexpr int64_t kHalfRideUs = kPingRideUs / 2;
  if (pingDueSinceUs_ != 0 && Now() - pingDueSinceUs_ >= kHalfRideUs) return true;
  return transport_ && transport_->keepAliveDue(static_cast<uint32_t>(kHalfRideUs / 1000));
}

void ClientSession::PingTransportIfDue() {
  if (transportPingDue()) transport_->SendKeepAlive();
}

void ClientSession::QueuePings(int64_t now) {
  lastPingUs_ = now;
  pingDueSinceUs_ = 0;
  // Only the first unanswered ping starts the silence. If later ones moved the time on, a new ping
  // every half second would keep the limit from ever being reached.
  if (unansweredSinceUs_ == 0) unansweredSinceUs_ = now;
  Queue(Ping{static_cast<uint64_t>(now)}, kChannelPing, false);
  Queue(ClockSync{static_cast<uint64_t>(now)}, kChannelPing, false);
}

bool ClientSession::ReleasePings(int64_t now) {
  bool sent = false;
  outPing_.ReleaseDue(now, [&](HeldPacket& p) {
    // A probe that meets a dead transport does not count as sent, so the caller makes no flush for
    // it.
    if (!transport_ || !transport_->live()) return;
    p.reliable = false;
    Hand(p);
    sent = true;
  });
  return sent;
}

// Keeps one callback, replacing an earlier one. It runs at most once, during the next Service, and
// only if the session is in a room when the transport acknowledges something.
void ClientSession::RideNextAcknowledgement(std::function<void()> fn) {
  ride_ = std::move(fn);
  rideArmed_ = true;
}

bool ClientSession::Hand(const HeldPacket& p) { return transport_ && transport_->Send(p.channel, p.reliable, p.data); }

// Hands over what is due from both queues, probes first, and tells whether there was anything; the
// flush itself is left to the caller.
bool ClientSession::ReleaseDue(int64_t now) {
  bool any = ReleasePings(now);
  out_.ReleaseDue(now, [&](HeldPacket& p) {
    Hand(p);
    any = true;
  });
  return any;
}

void ClientSession::OnAcknowledging() {
  // The transport is about to acknowledge what came in: what is due goes in that packet.
  if (!rideArmed_ || !inRoom() || !transport_) return;
  // Disarmed before the callback runs, so a second acknowledgement in the same pump does not call
  // it again.
  rideArmed_ = false;
  if (ride_) ride_();
  ride_ = nullptr;
  if (pingDueSinceUs_ != 0) QueuePings(Now());
  // The transport is tested again because the callback may have closed it. No flush follows, as
  // the transport is about to send its packet anyway.
  if (transport_ && transport_->live() && ReleaseDue(Now())) rode_ = true;
}

void ClientSession::PumpTransport() {
  // While this is set, an abrupt close puts the transport into retired_ instead of destroying it,
  // because its own Service is still running below. The list can be emptied once that call has
  // returned.
  pumping_ = true;
  // All messages of one pump share this arrival time, from which the incoming queue works out any
  // simulated delay.
  pumpNowUs_ = Now();
  ClientTransport* t = transport_.get();
  t->Service(*this);
  pumping_ = false;
  retired_.clear();
}

void ClientSession::OnTransportConnected() {
  // An appVersion_ outside the protocol's limits cannot be encoded. The attempt then ends at once
  // instead of waiting for a timeout.
  if (!Queue(Hello{kProtocolVersion, appVersion_}, kChannelReliable, true)) {
    ProtocolFailure("the game version cannot be sent");
    return;
  }
  Flush();  // the handshake does not wait for the send rate
}

void ClientSession::OnTransportMessage(uint8_t channel, bool reliable, Bytes message) {
  // Any message counts as a sign of life, and it counts on arrival, before the simulated delay, so
  // a configured lag does not look like a silent server.
  unansweredSinceUs_ = 0;
  HeldPacket p;
  p.data.assign(message.begin(), message.end());
  p.channel = channel;
  p.reliable = reliable;
  in_.Push(std::move(p), pumpNowUs_);
}

// Queues the close behind the messages that came before it, so that a Refused among them is
// handled first and CauseFor can use its cause. The code is stored lowest byte first: 0x0102
// becomes 02, 01, 00, 00.
void ClientSession::OnTransportClosed(uint32_t code) {
  HeldPacket marker;
  marker.channel = kDisconnectMarker;
  for (int i = 0; i < 4; ++i) marker.data.push_back(static_cast<uint8_t>(code >> (8 * i)));
  in_.Push(std::move(marker), pumpNowUs_);
}

void ClientSession::ProcessIncoming() {
  const uint64_t generation = generation_;
  in_.ReleaseDue(Now(), [&](HeldPacket& p) {
    if (generation_ != generation) return;  // the connection ended while handling an earlier one
    if (p.channel == kDisconnectMarker) {
      uint32_t code = 0;
      for (int i = 0; i < 4; ++i) code |= static_cast<uint32_t>(p.data[i]) << (8 * i);
      EndConnection(CauseFor(code));
      return;
    }
    const auto m = DecodeServerMessage(p.data.data(), p.data.size());
    // One message that cannot be decoded ends the whole connection. Its first byte names the type
    // in the log, which an empty message does not have.
    if (!m) {
      ProtocolFailure(std::string("malformed ") + (p.data.empty() ? "empty" : MsgTypeName(p.data[0])) + " message");
      return;
    }
    HandleMessage(*m);
  });
}

// Handles what concerns the connection, the lobby and joining. The generic branch at the end takes
// the room's events: kept in joinBacklog_ while a join is being collected, applied at once in a
// room, and ignored otherwise.
void ClientSession::HandleMessage(const ServerMessage& m) {
  const uint64_t generation = generation_;
  std::visit(rt::Overloaded{
                 [&](const Welcome&) {
                   // Each connection gets one Welcome; the reset before the next leg clears the
                   // flag again.
                   if (welcomed_) return ProtocolFailure("second welcome");
                   welcomed_ = true;
                   if (leg_ == Leg::Game) {
                     SetState(rt::ClientState::ConnectedToGameserver);
                     Queue(ClaimSeat{seat_.token, seat_.roomName}, kChannelReliable, true);
                     // JoinBegin is accepted only in the Joining state, so the change must come
                     // before the server's answer is handled.
                     SetState(rt::ClientState::Joining);
                     Flush();
                     return;
                   }
                   SetState(rt::ClientState::ConnectedToMaster);
                   if (returningToMaster_) {
                     returningToMaster_ = false;
                     listener_.OnLeftRoom();
                     // The listener may have disconnected during OnLeftRoom; going on would queue
                     // a lobby request for, or report, a connection that is gone.
                     if (generation_ != generation) return;
                   }
                   if (autoJoinLobby_) {
                     Queue(JoinLobby{}, kChannelReliable, true);
                     Flush();
                   } else {
                     listener_.OnConnectedToMaster();
                   }
                 },
                 [&](const Refused& x) {
                   // Only remembered here. A later close reads it in CauseFor, and EndConnection
                   // uses it to report a failed connect on the master leg.
                   refusedCause_ = x.cause;
                   Log("the server refused the connection: " + x.message);
                 },
                 [&](const SeatReserved& x) {
                   // A seat answers a join made on the master; taken at any other time it would
                   // tear down a connection in use.
                   if (leg_ != Leg::Master || state_ != rt::ClientState::Joining)
                     return ProtocolFailure("unexpected seat");
                   GoToGameServer(x);
                 },
                 [&](const SeatRefused& x) {
                   refusedCause_ = static_cast<uint8_t>(rt::DisconnectCause::DisconnectByServerLogic);
                   Log(std::string("the game server refused the seat (") +
                       SeatRefusalName(static_cast<SeatRefusal>(x.reason)) + "): " + x.message);
                 },
                 [&](const LobbyJoined&) {
                   // A late reply must not pull the state back, for example from Joining when a
                   // join was requested in the meantime.
                   if (state_ != rt::ClientState::ConnectedToMaster) return;
                   SetState(rt::ClientState::JoinedLobby);
                   listener_.OnJoinedLobby();
                 },
                 [&](const JoinRandomFailed& x) {
                   if (state_ != rt::ClientState::Joining || leg_ != Leg::Master) return;
                   // Back to the lobby or the master, wherever the join started, so that another
                   // join is accepted.
                   SetState(stateBeforeJoin_);
                   listener_.OnJoinRandomFailed(static_cast<rt::NetError>(x.code), x.message);
                 },
                 [&](const CreateFailed& x) {
                   if (state_ != rt::ClientState::Joining || leg_ != Leg::Master) return;
                   SetState(stateBeforeJoin_);
                   listener_.OnCreateRoomFailed(static_cast<rt::NetError>(x.code), x.message);
                 },
                 [&](const JoinBegin& x) {
                   if (state_ != rt::ClientState::Joining || collectingJoin_) return ProtocolFailure("unexpected room");
                   const auto has = [&](uint32_t id) {
                     return std::find(x.players.begin(), x.players.end(), id) != x.players.end();
                   };
                   // The room is built from this list, so both ids must be in it before anything
                   // is stored.
                   if (!has(x.localId) || !has(x.masterId))
                     return ProtocolFailure("room without this player or its master");
                   // From here until JoinEnd there is no room to apply events to, so they are kept
                   // in order. Stream data and its acknowledgements arriving in between are
                   // dropped.
                   collectingJoin_ = true;
                   pendingJoin_ = x;
                   joinBacklog_.clear();
                 },
                 [&](const JoinEnd&) {
                   if (!collectingJoin_) return ProtocolFailure("unexpected end of room");
                   collectingJoin_ = false;
                   const JoinBegin& j = pendingJoin_;
                   room_ = rt::Room{};
                   room_.name = j.roomName;
                   for (uint32_t p : j.players) room_.players.push_back(static_cast<int>(p));
                   room_.masterClientId = static_cast<int>(j.masterId);
                   room_.maxPlayers = j.maxPlayers;
                   room_.isOpen = j.open;
                   room_.isVisible = j.visible;
                   room_.customProperties = j.properties;
                   room_.propertiesListedInLobby = j.lobbyKeys;
                   localId_ = j.localId;
                   nextViewId_ = std::max<uint32_t>(j.nextViewId, rt::kFirstRoomViewId);
                   // The listener gets a fixed order: the state change with room_ already filled,
                   // OnRoomEntered, the events held back during the join, and OnJoinedRoom last.
                   // Objects and calls from the backlog are thus known by the time the join is
                   // reported as complete.
                   SetState(rt::ClientState::Joined);
                   listener_.OnRoomEntered();
                   const std::vector<ServerMessage> backlog = std::move(joinBacklog_);
                   joinBacklog_.clear();
                   for (const auto& item : backlog) {
                     if (generation_ != generation) return;
                     ApplyInRoom(item);
                   }
                   if (generation_ == generation) listener_.OnJoinedRoom();
                 },
                 [&](const Pong& x) {
                   const int64_t rtt = Now() - static_cast<int64_t>(x.clientTimeUs);
                   if (rtt < 0 || rtt > kMaxSaneRttUs) return;
                   rttSamples_[rttNext_] = rtt;
                   // Four samples are kept and the oldest is overwritten: the fifth goes to index
                   // 0.
                   rttNext_ = (rttNext_ + 1) % 4;
                   rttCount_ = std::min(rttCount_ + 1, 4);
                 },
                 [&](const ClockSyncReply& x) {
                   const int64_t now = Now();
                   const int64_t sent = static_cast<int64_t>(x.clientTimeUs);
                   if (now - sent < 0 || now - sent > kMaxSaneRttUs) return;
                   clock_.AddSample(sent, now, static_cast<int64_t>(x.serverTimeUs));
                 },
                 [&](const ErrorEvent& x) { listener_.OnServerError(x); },
                 [&](const StreamEvent& x) {
                   if (inRoom() && !collectingJoin_) listener_.OnStream(x);
                 },
                 [&](const StreamAckEvent& x) {
                   if (inRoom() && !collectingJoin_) listener_.OnStreamAck(x);
                 },
                 [&](const auto& x) {
                   if (collectingJoin_) {
                     joinBacklog_.emplace_back(x);
                     return;
                   }
                   if (inRoom()) ApplyInRoom(x);
                 },
             },
             m);
}

void ClientSession::ApplyInRoom(const ServerMessage& m) {
  std::visit(rt::Overloaded{
                 [&](const PlayerJoined& x) {
                   const int id = static_cast<int>(x.playerId);
                   // Keeps the list free of duplicates, for example when JoinBegin had already
                   // named this player.
                   if (std::find(room_.players.begin(), room_.players.end(), id) == room_.players.end())
                     room_.players.push_back(id);
                   listener_.OnPlayerEntered(id);
                 },
                 [&](const PlayerLeft& x) {
                   const int id = static_cast<int>(x.playerId);
                   std::erase(room_.players, id);
                   const int before = room_.masterClientId;
                   // Changed before OnPlayerLeft, so the listener already sees the new master
                   // there. OnMasterSwitched follows only when the master really changed and the
                   // connection outlived the first report.
                   room_.masterClientId = static_cast<int>(x.masterId);
                   const uint64_t generation = generation_;
                   listener_.OnPlayerLeft(id);
                   if (generation_ == generation && before != room_.masterClientId)
                     listener_.OnMasterSwitched(room_.masterClientId);
                 },
                 [&](const RoomOpenChanged& x) {
                   room_.isOpen = x.open;
                   listener_.OnRoomOpenChanged(x.open);
                 },
                 [&](const RpcEvent& x) { listener_.OnRpc(x); },
                 [&](const InstantiateEvent& x) {
                   // Keeps ReserveViewIds clear of ids in use: with the next id at 2000, an object
                   // at 2010 with 3 views moves it to 2013, while one with lower ids leaves it.
                   nextViewId_ = std::max(nextViewId_, x.viewId + x.viewCount);
                   listener_.OnInstantiate(x);
                 },
                 [&](const DestroyEvent& x) { listener_.OnDestroy(x.viewId); },
                 [&](const auto&) {},
             },
             m);
}

// --- sending ---------------------------------------------------------------------------------

bool ClientSession::Queue(const ClientMessage& m, uint8_t channel, bool reliable, bool withFlush) {
  HeldPacket p;
  if (!Encode(m, p.data)) {
    // The server would drop this client as malformed: nothing of it goes out.
    Log(std::string("a ") + MsgTypeName(static_cast<uint8_t>(MessageType(m))) +
        " message outside the protocol's limits was not sent");
    return false;
  }
  p.channel = channel;
  p.reliable = reliable;
  const int64_t now = Now();
  // Probes have a queue of their own so that Service can send them without releasing the other
  // messages, which wait for the caller's Flush. A stream acknowledgement shares the probes'
  // channel but asks for withFlush and so waits in out_.
  if (channel == kChannelPing && !withFlush) outPing_.Push(std::move(p), now);
  else out_.Push(std::move(p), now);
  // Means encoded and queued; whether it is ever sent depends on the transport.
  return true;
}

void ClientSession::Flush() {
  // Without a live transport the messages stay queued, and a due ping stays due.
  if (!transport_ || !transport_->live()) return;
  const int64_t now = Now();
  if (pingDueSinceUs_ != 0) QueuePings(now);
  // Read the clock again: what was just queued is stamped after `now`.
  const bool any = ReleaseDue(Now());
  // A due keep-alive is reason enough to flush even if no message was released; with neither, no
  // flush is made.
  if (transportPingDue()) {
    transport_->SendKeepAlive();
  } else if (!any) {
    return;
  }
  transport_->Flush();
}

// Averages up to four samples. Zero means that no reply has been measured yet, not that the link
// is instant.
int64_t ClientSession::rttMicros() const {
  if (rttCount_ == 0) return 0;
  int64_t sum = 0;
  for (int i = 0; i < rttCount_; ++i) sum += rttSamples_[i];
  return sum / rttCount_;
}

// Rounded to the nearest millisecond: 12,499 us gives 12 and 12,500 us gives 13.
int ClientSession::pingMs() const { return static_cast<int>((rttMicros() + 500) / 1000); }

// Takes a run of ids from the local counter without asking the server: 3 views with the counter at
// 2000 get 2000 to 2002, and the next run starts at 2003.
uint32_t ClientSession::ReserveViewIds(uint8_t count) {
  const uint32_t first = nextViewId_;
  nextViewId_ += count;
  return first;
}

void ClientSession::SetSimulation(const rt::NetworkSimulation& s) {
  simulate_ = s.enabled;
  const auto pick = [&](int lag, int jitter, float loss) {
    // Switching the simulation off restores default settings, whatever lag or loss is still given.
    // Both outgoing queues get the same ones, so probes are delayed like the messages they
    // measure.
    return s.enabled ? LinkConditioner::Settings{lag, jitter, loss} : LinkConditioner::Settings{};
  };
  out_.Configure(pick(s.outgoingLagMs, s.outgoingJitterMs, s.outgoingLossPercent));
  outPing_.Configure(pick(s.outgoingLagMs, s.outgoingJitterMs, s.outgoingLossPercent));
  in_.Configure(pick(s.incomingLagMs, s.incomingJitterMs, s.incomingLossPercent));
}

bool ClientSession::JoinRandom(const net::JoinRandom& request) {
  if (state_ != rt::ClientState::ConnectedToMaster && state_ != rt::ClientState::JoinedLobby) return false;
  // Checked before the state changes, so a request that cannot be encoded leaves the session free
  // to try again. The request itself goes out with the next Flush.
  if (!Queue(request, kChannelReliable, true)) return false;
  stateBeforeJoin_ = state_;
  SetState(rt::ClientState::Joining);
  return true;
}

bool ClientSession::CreateRoom(const net::CreateRoom& request) {
  if (state_ != rt::ClientState::ConnectedToMaster && state_ != rt::ClientState::JoinedLobby) return false;
  if (!Queue(request, kChannelReliable, true)) return false;
  // CreateFailed returns the session to this state.
  stateBeforeJoin_ = state_;
  SetState(rt::ClientState::Joining);
  return true;
}

bool ClientSession::SetRoomOpen(bool open) {
  if (!isMaster()) return false;
  if (!Queue(net::SetRoomOpen{open}, kChannelReliable, true)) return false;
  // Changed at once, without waiting for the server. The listener is not told here; it hears only
  // of a RoomOpenChanged that arrives.
  room_.isOpen = open;
  return true;
}

bool ClientSession::ReportCheat(const std::string& what) {
  if (!inRoom()) return false;
  if (!Queue(CheatReport{what}, kChannelReliable, true)) return false;
  Flush();  // the match ends here: the report must not wait for the next send
  return true;
}

bool ClientSession::SendRpc(const RpcCall& call, bool reliable) {
  if (!inRoom()) return false;
  // An unreliable call goes on the calls' channel all the same: ENet then never hands it over
  // before the reliable calls sent before it.
  return Queue(call, kChannelReliable, reliable);
}

bool ClientSession::SendInstantiate(const InstantiateRequest& request) {
  if (!inRoom()) return false;
  return Queue(request, kChannelReliable, true);
}

bool ClientSession::SendDestroy(uint32_t viewId) {
  if (!inRoom()) return false;
  return Queue(DestroyRequest{viewId}, kChannelReliable, true);
}

bool ClientSession::SendStreamAck(const StreamAck& ack) {
  if (!inRoom()) return false;
  // Rides with the next flush, like everything but the probes.
  return Queue(ack, kChannelPing, false, /*withFlush=*/true);
}

bool ClientSession::SendStream(uint32_t tick, const std::vector<uint8_t>& entries) {
  if (!inRoom()) return false;
  // The message only points at the entries, but Queue encodes it into its own packet before
  // returning, so the caller may reuse the vector straight away.
  return Queue(StreamData{tick, entries.data(), entries.size()}, kChannelStream, false);
}

}  // namespace net
