/*
 * Runs game rooms over a transport that calls back by slot: Poll services it, and connects,
 * messages and closes arrive from there. A slot indexes peers_, whose entry follows one connection
 * from hello to room; rooms are owned by rooms_ and peers hold plain pointers to them, so a member
 * is detached before its room goes. A message passes size, flood and decode checks, then Handle
 * acts on the connection's state. With matchmaker_ set, joins and creates are answered by it; with
 * broker_ set, a client must claim a seat first; with neither, the server makes the rooms itself.
 */
#include "net/room_server.h"

#include "net/room_server_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <variant>

#include "net/clock.h"
#include "net/door_set.h"
#include "net/enet_transport.h"
#include "net/room_kind.h"
#include "net/shared_clock.h"
#include "net/ws_server_transport.h"
#include "platform/overloaded.h"

namespace net {

namespace {

constexpr size_t kSpareSlots = 16;  // connections beyond the limit are told "full", not ignored
constexpr int64_t kTimerPeriodUs = 100'000;

}  // namespace

// seatLimits_ and logLimiter_ read config_ because the parameter has been moved from by then, so
// config_ must stay declared ahead of them in the class.
RoomServer::RoomServer(ServerConfig config, ServerLogSink log, TransportFactory transport)
    : config_(std::move(config)),
      log_(std::move(log)),
      makeTransport_(std::move(transport)),
      rng_(std::random_device{}()),
      seatLimits_(SeatRulesFor(config_.limits.maxConnectionsPerAddress, kSeatReservationMs)),
      logLimiter_(config_.limits.logRepeatWindowMs, config_.limits.logRepeatBurst) {}

// After Shutdown or Abandon transport_ is null, so a server that was already stopped sends and
// logs nothing more here.
RoomServer::~RoomServer() {
  if (transport_) Shutdown();
}

void RoomServer::Log(LogLevel level, const std::string& line) const { Log(level, LogLimiter::KindOf(line), line); }

// Callers whose line holds text from a client pass a fixed kind, such as "hello", so the limiter's
// grouping does not depend on what the client wrote.
void RoomServer::Log(LogLevel level, std::string_view kind, const std::string& line) const {
  // A higher level is more talkative. The numeric value also indexes the names below, so error,
  // warn, info and debug must stay 0 to 3.
  if (level > config_.logLevel) return;
  logLimiter_.Log(kind, line, NowMicros(), [&](const std::string& text) {
    if (log_) {
      log_(level, text);
      return;
    }
    static const char* names[] = {"error", "warn", "info", "debug"};
    std::fprintf(stderr, "quorbit-server %s: %s\n", names[static_cast<int>(level)], text.c_str());
  });
}

const char* RoomServer::DoorName(size_t door) { return door == kDoorWs ? "ws" : "udp"; }

std::unique_ptr<ServerTransport> RoomServer::MakeDoors() {
  auto set = std::make_unique<DoorSet>();
  // UDP has to be added first: Start takes a WebSocket door to exist when the door count is above
  // kDoorWs and asks for its port by that index.
  set->Add(DoorName(kDoorUdp), MakeEnetServerTransport(), config_.port);
  if (config_.ws.enabled) {
    set->Add(DoorName(kDoorWs),
             MakeWsServerTransport(config_.ws, [this](LogLevel level, const std::string& line) { Log(level, line); }),
             config_.ws.port);
  }
  // A borrowed pointer: the returned set ends up in transport_, and doors_ is usable only as long
  // as that lives.
  doors_ = set.get();
  return set;
}

bool RoomServer::Start() {
  if (transport_) return true;
  // A transport from the injected factory has no doors, and this stays null for it; Poll then
  // counts traffic as a whole and connections fall under door 0.
  doors_ = nullptr;
  transport_ = makeTransport_ ? makeTransport_() : MakeDoors();
  std::string error;
  if (!transport_ || !transport_->Listen(Admission::DoorOptions(config_, config_.maxClients + kSpareSlots), error)) {
    Log(LogLevel::Error, error.empty() ? "cannot make the server's socket" : error);
    // Leaving transport_ null after a failure makes Poll a no-op and lets Start be tried again.
    transport_.reset();
    return false;
  }
  port_ = transport_->port();
  // 0 means no WebSocket door, which the log line below relies on.
  wsPort_ = doors_ && doors_->doorCount() > kDoorWs ? doors_->portOf(kDoorWs) : 0;
  // One entry for each slot the transport can report, so a slot number is the index. The vector is
  // not resized while the server runs, which keeps references to entries valid across calls.
  peers_.assign(transport_->slotCount(), Peer{});
  admission_.Configure(config_);
  Log(LogLevel::Info, "listening on " + config_.bindAddress + ":" + std::to_string(port_) +
                          (wsPort_ ? " and for WebSocket on port " + std::to_string(wsPort_) +
                                         (config_.ws.tlsCert.empty() ? " (ws://)" : " (wss://)")
                                   : std::string()) +
                          " (max " + std::to_string(config_.maxClients) + " clients)");
  return true;
}

void RoomServer::Poll(uint32_t timeoutMs) {
  if (!transport_) return;
  // Kept for JudgeStall, which must not mistake the wait the caller asked for for a stall.
  pollWaitMs_ = timeoutMs;
  stallJudged_ = false;
  if (!transport_->Service(timeoutMs, *this)) Log(LogLevel::Error, "socket error while servicing the host");
  JudgeStall();
  // Comes before the flush so that answers to finished claims leave in this Poll and not in the
  // next one.
  if (broker_) CompleteClaims();
  transport_->Flush();
  if (doors_) {
    // Bounded by both counts, since the statistics have a fixed number of doors. The totals are
    // summed from the doors here, so the whole-transport branch must not run as well.
    for (size_t d = 0; d < doors_->doorCount() && d < stats_.doors.size(); ++d) {
      const ServerTransport::Traffic t = doors_->TakeDoorTraffic(d);
      stats_.bytesIn += t.bytesIn;
      stats_.bytesOut += t.bytesOut;
      stats_.doors[d].bytesIn += t.bytesIn;
      stats_.doors[d].bytesOut += t.bytesOut;
      stats_.doors[d].refused += t.refused;
    }
  } else {
    const ServerTransport::Traffic t = transport_->TakeTraffic();
    stats_.bytesIn += t.bytesIn;
    stats_.bytesOut += t.bytesOut;
  }
  const int64_t now = NowMicros();
  // However often Poll is called, the regular timer pass runs at most every 100 ms. JudgeStall can
  // run one in between.
  if (now - lastTimerCheckUs_ >= kTimerPeriodUs) {
    lastTimerCheckUs_ = now;
    CheckTimers();
  }
  // Distrust lasts for one Poll: what arrives from the next one on counts as a sign of life again,
  // unless that one finds a new stall.
  trustTraffic_ = true;
  // Taken after all the work, so the gap JudgeStall measures starts where this Poll ended.
  lastPollUs_ = NowMicros();
}

// The flag is looked at once per Poll, so a stop may wait out the 50 ms service time. Shutdown
// then runs on this same thread, after the last Poll has returned.
void RoomServer::Run(const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) Poll(50);
  Shutdown();
}

// Rooms are cleared without LeaveRoom, so members get the close code alone and broker_ gets no
// notice per room. A second call returns at once because transport_ is null.
void RoomServer::Shutdown() {
  if (!transport_) return;
  size_t told = 0;
  for (size_t i = 0; i < peers_.size(); ++i)
    if (peers_[i].connected) {
      transport_->Close(i, static_cast<uint32_t>(CloseCode::ServerShutdown), false);
      ++told;
    }
  // Give the goodbyes a moment to leave.
  transport_->Shutdown(told, 300'000);
  transport_.reset();
  doors_ = nullptr;
  rooms_.clear();
  peers_.clear();
  clients_ = 0;
  // Repeats the limiter still holds back are written out now, ahead of the final line, since no
  // timer pass will come to do it.
  logLimiter_.FlushAll([&](const std::string& text) {
    if (log_) log_(LogLevel::Info, text);
    else std::fprintf(stderr, "quorbit-server info: %s\n", text.c_str());
  });
  Log(LogLevel::Info, "server stopped");
}

// Ends like Shutdown but sends no goodbye, waits for nothing and writes no log line.
void RoomServer::Abandon() {
  if (!transport_) return;
  transport_->Abandon();  // resets every peer without a word
  transport_.reset();
  doors_ = nullptr;
  rooms_.clear();
  peers_.clear();
  clients_ = 0;
}

// Rooms and clients are filled in from the live values at the time of the call; the other figures
// are running counts.
RoomServer::Stats RoomServer::stats() const {
  Stats s = stats_;
  s.rooms = rooms_.size();
  s.clients = clients_;
  return s;
}

// --- connections -----------------------------------------------------------------------------

void RoomServer::JudgeStall() {
  // After a stall of this server (stopped, suspended; also inside the transport's wait), what
  // waited in the socket may be all that is left of a client that is gone: it proves nobody
  // alive, and the timers judge at once, before anyone is seated with such a client. Called at
  // the first event of a Poll (and after it, when none came).
  if (stallJudged_) return;
  // Set before CheckTimers runs, so that a callback arriving from inside that pass does not start
  // a second judgement.
  stallJudged_ = true;
  // With a silence limit of 3000 ms and a poll wait of 50 ms, a gap of more than 3,050,000
  // microseconds since the last Poll counts as a stall.
  const int64_t stallUs = (static_cast<int64_t>(config_.limits.inRoomSilenceMs) + pollWaitMs_) * 1000;
  // lastPollUs_ is 0 until the first Poll has finished, and time spent before that is no stall.
  const bool stalled = lastPollUs_ != 0 && NowMicros() - lastPollUs_ > stallUs;
  trustTraffic_ = !stalled;
  if (stalled) CheckTimers();
}

void RoomServer::OnPeerConnected(size_t slot) {
  JudgeStall();
  if (slot >= peers_.size()) return;
  Peer& st = peers_[slot];
  // Slots are reused, so whatever the last connection left in this entry must go first.
  st = Peer{};
  // Set even for a client that is refused below, so that its close event finds an entry. Only
  // `accepted` means it is counted in clients_.
  st.connected = true;
  st.address = transport_->address(slot);
  st.door = static_cast<uint8_t>(doors_ ? std::min<size_t>(doors_->doorOf(slot), kDoorCount - 1) : 0);
  ++stats_.doors[st.door].connections;
  // The running connection count doubles as the client's number in the log, which tells apart
  // clients that used the same slot one after another.
  st.serial = ++stats_.connections;
  st.connectedUs = st.lastMessageUs = st.lastRefillUs = NowMicros();
  // The buckets start full, so a client may send a whole burst right after connecting.
  st.messageTokens = config_.limits.messageBurst;
  st.seatRequests = seatLimits_.ConnectionBucket(st.connectedUs);
  st.byteTokens = config_.limits.byteBurst;
  if (clients_ >= config_.maxClients) {
    Log(LogLevel::Warn, "refused " + Who(slot) + ": server full");
    // From here messages and timers skip this slot until the close event clears it. It was never
    // accepted, so Forget takes nothing off the client count.
    st.closing = true;
    transport_->Close(slot, static_cast<uint32_t>(CloseCode::ServerFull), false);
    return;
  }
  // May drop an older connection, which lowers clients_ before the newcomer is added to it.
  CrowdOutWaitingForHello(slot);
  st.accepted = true;
  ++clients_;
  ++stats_.doors[st.door].clients;
  Log(LogLevel::Debug, Who(slot) + " connected");
}

void RoomServer::OnPeerClosed(size_t slot, uint32_t data) {
  JudgeStall();
  if (slot >= peers_.size()) return;
  Peer& st = peers_[slot];
  // A client the server dropped has been forgotten already, so a close event that follows for it
  // ends here and is neither logged nor counted twice.
  if (!st.connected) return;
  const bool said = data == static_cast<uint32_t>(CloseCode::ClientLeft);
  // Taken before LeaveRoom, which clears the room and player id that Who puts in the text.
  const std::string who = Who(slot);
  if (st.room) LeaveRoom(slot);
  Log(LogLevel::Info, who + (said ? " disconnected" : " timed out or left without a word"));
  Forget(slot);
}

void RoomServer::OnPeerDropped(size_t slot, CloseCode code, const std::string& why) {
  if (slot >= peers_.size()) return;
  // False because the transport reports an end it has made itself: only the bookkeeping is left to
  // do.
  Drop(slot, why, code, false);
}

void RoomServer::Forget(size_t slot) {
  Peer& st = peers_[slot];
  // Counts go down only for connections that raised them. Resetting the entry afterwards makes a
  // second Forget harmless.
  if (st.accepted) {
    --clients_;
    --stats_.doors[st.door].clients;
  }
  st = Peer{};
}

// The entry is blank when this returns, although the slot's close event may still come. A caller
// must therefore stop working on the slot, as its room, player id and hello are gone.
void RoomServer::Drop(size_t slot, const std::string& reason, CloseCode code, bool closeIt) {
  Peer& st = peers_[slot];
  if (!st.connected) return;
  Log(LogLevel::Warn, "dropped " + Who(slot) + ": " + reason);
  ++stats_.dropped;
  ++stats_.doors[st.door].dropped;
  // Codes without a counter of their own are counted as malformed.
  if (code == CloseCode::Flooding) ++stats_.droppedFlooding;
  else if (code == CloseCode::Silent) ++stats_.droppedSilent;
  else if (code == CloseCode::SendQueueFull) ++stats_.droppedSlowReader;
  else ++stats_.droppedMalformed;
  // Quiet drops only the log lines about leaving, as the drop has been logged above; the other
  // members are still told.
  if (st.room) LeaveRoom(slot, true);
  // The goodbye says why; what the client sends meanwhile is ignored.
  if (closeIt) transport_->Close(slot, static_cast<uint32_t>(code), false);
  Forget(slot);
}

// Bounds how many accepted connections may sit without a hello, by giving up the one that has
// waited longest.
void RoomServer::CrowdOutWaitingForHello(size_t newcomer) {
  size_t waiting = 0;
  // The size stands for "none found yet", as it is no valid slot.
  size_t oldest = peers_.size();
  for (size_t s = 0; s < peers_.size(); ++s) {
    const Peer& p = peers_[s];
    if (s == newcomer || !p.connected || !p.accepted || p.hello || p.closing) continue;
    ++waiting;
    if (oldest == peers_.size() || p.connectedUs < peers_[oldest].connectedUs) oldest = s;
  }
  // The newcomer is not in `waiting`. With a limit of 8 and 8 others waiting, the oldest goes and
  // the newcomer brings the number back to 8.
  if (waiting >= admission_.maxWaitingForHello() && oldest < peers_.size())
    Drop(oldest, "crowded out before its hello (" + std::to_string(waiting) + " connections waiting)", CloseCode::Silent);
}

// Keeps one ordinary member from filling the buffer that every joiner is sent. The master is
// exempt here and is held only to the room's own limits by CanBuffer.
bool RoomServer::WithinBufferShare(const ServerRoom& room, uint32_t playerId, size_t bytes) const {
  if (room.masterId() == playerId) return true;
  const auto& lim = config_.limits;
  const ServerRoom::Use use = room.BufferUseOf(playerId);
  const double share = std::clamp(lim.otherMemberBufferShare, 0.0, 1.0);
  // Counts the new item in. With a share of 0.25 and 400 items allowed, a member holding 99 may
  // add one more and a member holding 100 may not.
  return static_cast<double>(use.items + 1) <= share * static_cast<double>(lim.maxBufferedItems) &&
         static_cast<double>(use.bytes + bytes) <= share * static_cast<double>(lim.maxBufferedBytes);
}

// Gives each slot at most one verdict per pass, because the tests form one else-if chain; a slot
// that trips none of them has its send queue checked instead.
void RoomServer::CheckTimers() {
  const int64_t now = NowMicros();
  const auto& lim = config_.limits;
  if (const size_t freed = transport_->CloseStalledHandshakes(now); freed > 0)
    Log(LogLevel::Info, "freed " + std::to_string(freed) + " connection slots whose handshake did not complete within " +
                            std::to_string(lim.handshakeTimeoutMs) + " ms");
  logLimiter_.Flush(now, [&](const std::string& text) {
    if (log_) log_(LogLevel::Info, text);
    else std::fprintf(stderr, "quorbit-server info: %s\n", text.c_str());
  });
  for (size_t slot = 0; slot < peers_.size(); ++slot) {
    const Peer& st = peers_[slot];
    // A closing connection has had its verdict and only waits for the close event.
    if (!st.connected || st.closing) continue;
    if (!st.hello && now - st.connectedUs > static_cast<int64_t>(lim.helloTimeoutMs) * 1000)
      Drop(slot, "no hello within " + std::to_string(lim.helloTimeoutMs) + " ms", CloseCode::Silent);
    else if (st.hello && now - st.lastMessageUs > static_cast<int64_t>(lim.idleTimeoutMs) * 1000)
      Drop(slot, "silent for " + std::to_string(lim.idleTimeoutMs) + " ms", CloseCode::Silent);
    else if (st.room && now - st.lastMessageUs > static_cast<int64_t>(lim.inRoomSilenceMs) * 1000)
      Drop(slot, "silent for " + std::to_string(lim.inRoomSilenceMs) + " ms in a room", CloseCode::Silent);
    else if (broker_ && st.hello && !st.room && !st.claiming &&
             now - st.connectedUs > static_cast<int64_t>(lim.helloTimeoutMs) * 1000)
      RefuseSeat(slot, SeatRefusal::Missing, "no seat claim within " + std::to_string(lim.helloTimeoutMs) + " ms");
    else if (!broker_ && st.hello && !st.room && now - st.lobbySinceUs > static_cast<int64_t>(lim.lobbyTimeoutMs) * 1000)
      Drop(slot, "in no room and asking for none for " + std::to_string(lim.lobbyTimeoutMs) + " ms", CloseCode::Silent);
    else (void)WithinSendQueue(slot);
  }
  // Runs after the loop, so clients the timers have just dropped are no longer among those
  // waiting.
  if (broker_ && broker_->draining()) HandBackWaitingPlayers();
}

// Having too many packets or too many bytes waiting is enough on its own. On false the client has
// already been dropped, so callers must return without touching it further.
bool RoomServer::WithinSendQueue(size_t slot) {
  const auto& lim = config_.limits;
  const size_t packets = transport_->queuedPackets(slot);
  const size_t bytes = transport_->queuedBytes(slot);
  if (packets <= lim.maxQueuedPackets && bytes <= lim.maxQueuedBytes) return true;
  Drop(slot,
       "does not take what it is sent (" + std::to_string(packets) + " messages, " + std::to_string(bytes) +
           " bytes waiting; the limit is " + std::to_string(lim.maxQueuedPackets) + " and " +
           std::to_string(lim.maxQueuedBytes) + ")",
       CloseCode::SendQueueFull);
  return false;
}

std::string RoomServer::Who(size_t slot) const {
  const Peer& st = peers_[slot];
  std::string s = "client " + std::to_string(st.serial) + " (" + st.address + ")";
  // The player part appears only while the client is in a room, so log lines about a departure
  // need this text before LeaveRoom runs.
  if (st.room) s += " player " + std::to_string(st.playerId) + " of room " + st.room->name();
  return s;
}

// --- messages --------------------------------------------------------------------------------

void RoomServer::OnPeerMessage(size_t slot, uint8_t, bool reliable, Bytes message) {
  JudgeStall();
  if (slot >= peers_.size()) return;
  Peer& st = peers_[slot];
  const uint8_t* data = message.data();
  const size_t size = message.size();
  if (!st.connected || st.closing) return;
  // Checked before the buckets and the decoder, so an oversized message ends the connection
  // without being parsed.
  if (size > limits::kMaxMessageBytes) {
    Drop(slot, "oversized message (" + std::to_string(size) + " bytes)", CloseCode::Malformed);
    return;
  }
  // Flood limit: a token bucket on messages and one on bytes.
  const int64_t now = NowMicros();
  const auto& lim = config_.limits;
  const double dt = static_cast<double>(now - st.lastRefillUs) / 1e6;
  // The time moves on with every message, or the same interval would be credited twice.
  st.lastRefillUs = now;
  // The refill is capped at the burst before the message is paid for. At 50 messages a second, 0.1
  // s since the last one adds 5 tokens, and this message then takes 1.
  st.messageTokens = std::min(lim.messageBurst, st.messageTokens + dt * lim.messagesPerSecond) - 1.0;
  // Bytes are charged before decoding, so malformed input uses up the allowance too.
  st.byteTokens = std::min(lim.byteBurst, st.byteTokens + dt * lim.bytesPerSecond) - static_cast<double>(size);
  if (st.messageTokens < 0 || st.byteTokens < 0) {
    Drop(slot, "flooding (over the message-rate limit)", CloseCode::Flooding);
    return;
  }
  // Stream data in the result points into this packet, so it has to be handled before the callback
  // returns.
  const auto msg = DecodeClientMessage(data, size);
  if (!msg) {
    const std::string type = size > 0 ? MsgTypeName(data[0]) : "empty";
    Drop(slot, "malformed " + type + " message (" + std::to_string(size) + " bytes)", CloseCode::Malformed);
    return;
  }
  // Only a message that decodes proves the client alive, and after a stall not even that, since it
  // may have waited in the socket.
  if (trustTraffic_) st.lastMessageUs = now;
  ++stats_.messagesIn;
  Handle(slot, *msg, data, size, reliable);
}

void RoomServer::Handle(size_t slot, const ClientMessage& m, const uint8_t* raw, size_t rawSize, bool reliable) {
  Peer& st = peers_[slot];
  // The first message must be a Hello of this protocol version, and until it is accepted nothing
  // else reaches the handlers.
  if (!st.hello) {
    const auto* h = std::get_if<Hello>(&m);
    if (!h) {
      Drop(slot, "message before hello", CloseCode::Malformed);
      return;
    }
    if (h->protocol != kProtocolVersion) {
      Log(LogLevel::Info, "refused " + Who(slot) + ": protocol " + std::to_string(h->protocol));
      SendTo(slot, Refused{static_cast<uint8_t>(rt::DisconnectCause::IncompatibleProtocol),
                           "the server speaks protocol " + std::to_string(kProtocolVersion)});
      // The client stays accepted and counted until its close event reaches Forget; `closing` only
      // keeps its further messages from being handled.
      st.closing = true;
      transport_->Close(slot, static_cast<uint32_t>(CloseCode::Incompatible), true);
      return;
    }
    st.hello = true;
    // Starts the lobby timer, which runs for a client that is in no room of a server without a
    // broker.
    st.lobbySinceUs = NowMicros();
    st.appVersion = h->appVersion;
    SendTo(slot, Welcome{});
    Log(LogLevel::Info, "hello", Who(slot) + " connected with version \"" + EscapeClientText(h->appVersion) + "\"");
    return;
  }
  // A game host: nothing but a seat claim (and pings, clock syncs) until the client is in its room.
  if (broker_ && !st.room && !std::holds_alternative<Ping>(m) && !std::holds_alternative<ClockSync>(m)) {
    // While a claim is pending, other messages are ignored without an answer, since the client may
    // have sent them before hearing the result. Without a claim they cost it the connection
    // attempt.
    if (const auto* claim = std::get_if<ClaimSeat>(&m)) StartClaim(slot, *claim);
    else if (!st.claiming)
      RefuseSeat(slot, SeatRefusal::Missing, std::string(MsgTypeName(raw[0])) + " before a seat claim");
    return;
  }
  // Each alternative of ClientMessage needs a handler here, so a message type added to the variant
  // does not compile until one is written.
  std::visit(
      rt::Overloaded{
          [&](const Hello&) { Drop(slot, "second hello", CloseCode::Malformed); },
          [&](const JoinLobby&) {
            // The lobby is not a stored state: a client with no room is in it, and the answer
            // merely confirms that.
            if (st.room) SendError(slot, rt::NetError::InvalidOperation, MsgType::JoinLobby, 0, "in a room");
            else SendTo(slot, LobbyJoined{});
          },
          [&](const JoinRandom& x) { HandleJoinRandom(slot, x); },
          [&](const CreateRoom& x) { HandleCreate(slot, x); },
          [&](const Leave&) {
            if (!st.room) return;
            LeaveRoom(slot);
            // Without this the lobby timer would still count from before the room, and a player
            // leaving a long match could be dropped at the next pass.
            st.lobbySinceUs = NowMicros();
          },
          [&](const SetRoomOpen& x) {
            ServerRoom* room = RoomOf(slot);
            if (!room) {
              SendError(slot, rt::NetError::InvalidOperation, MsgType::SetRoomOpen, 0, "not in a room");
            } else if (room->masterId() != st.playerId) {
              SendError(slot, rt::NetError::NotMasterClient, MsgType::SetRoomOpen, 0,
                        "only the master client opens or closes the room");
            } else if (room->open() != x.open) {
              // Reached only on a real change, so a repeated request is neither logged nor
              // forwarded. The master gets no event back for its own change.
              room->SetOpen(x.open);
              Log(LogLevel::Info, "room " + room->name() + (x.open ? " opened" : " closed") + " by its master");
              for (size_t other : OthersInRoom(*room, slot)) SendTo(other, RoomOpenChanged{x.open});
              if (broker_) broker_->RoomChanged(Record(*room));
            }
          },
          [&](const RpcCall& x) { HandleRpc(slot, x, reliable); },
          [&](const InstantiateRequest& x) { HandleInstantiate(slot, x); },
          [&](const DestroyRequest& x) { HandleDestroy(slot, x); },
          [&](const StreamData& x) { HandleStream(slot, x, raw, rawSize); },
          [&](const Ping& x) { SendTo(slot, Pong{x.clientTimeUs}, kChannelPing, false); },
          [&](const ClaimSeat&) {
            SendError(slot, rt::NetError::InvalidOperation, MsgType::ClaimSeat, 0,
                      broker_ ? "already in a room" : "this server makes its rooms itself: there is no seat to claim");
          },
          [&](const ClockSync& x) {
            // Sent unreliable on purpose: an answer delivered late by a resend would carry a
            // server time that is already old.
            SendTo(slot, ClockSyncReply{x.clientTimeUs, static_cast<uint64_t>(NowMicros())}, kChannelPing, false);
          },
          [&](const StreamAck& x) { HandleStreamAck(slot, x); },
          [&](const CheatReport& x) { HandleCheatReport(slot, x); },
      },
      m);
}

void RoomServer::HandleCheatReport(size_t slot, const CheatReport& m) {
  Peer& st = peers_[slot];
  const ServerRoom* room = RoomOf(slot);
  // Counted once per connection in a room, so one client cannot make a storm of reports; the
  // server cannot tell who lied, so it only says what it was told.
  if (!room || st.reportedCheat) return;
  st.reportedCheat = true;
  ++stats_.cheatReports;
  Log(LogLevel::Warn, "cheat report",
      Who(slot) + " reports that the master (player " + std::to_string(room->masterId()) + ") claimed a " +
          EscapeClientText(m.what) + " it never saw earned");
}

void RoomServer::HandleJoinRandom(size_t slot, const JoinRandom& m) {
  Peer& st = peers_[slot];
  if (st.room) {
    SendTo(slot, JoinRandomFailed{static_cast<int16_t>(rt::NetError::InvalidOperation), "already in a room"});
    return;
  }
  // Asking counts as activity in the lobby, whether or not a room is found.
  st.lobbySinceUs = NowMicros();
  // A joiner that never acknowledges would pile one room's buffer on another with each join.
  if (!AllowSeatRequest(slot, false) || !WithinSendQueue(slot)) return;
  // The master's answer replaces the search below: rooms_ plays no part when a matchmaker is set.
  if (matchmaker_) {
    AnswerFromMaster(slot, matchmaker_->JoinRandom(st.appVersion, m, Who(slot), st.door == kDoorWs));
    return;
  }
  std::vector<ServerRoom*> candidates;
  for (const auto& r : rooms_)
    if (r->Matches(st.appVersion, m)) candidates.push_back(r.get());
  if (candidates.empty()) {
    SendTo(slot, JoinRandomFailed{static_cast<int16_t>(rt::NetError::NoMatchFound), "no open room matches"});
    return;
  }
  // Rooms are appended with rising serials and erasing keeps their order, so the first match is
  // the oldest.
  ServerRoom* pick = candidates.front();  // fill room: the oldest
  // Goes round the rooms by serial. With matches 3, 5 and 8 and the cursor at 5, room 8 is picked;
  // the next search finds nothing above 8 and falls back to the first, 3.
  if (m.mode == static_cast<uint8_t>(rt::MatchmakingMode::SerialMatching)) {
    for (ServerRoom* r : candidates)
      if (r->serial() > serialCursor_) {
        pick = r;
        break;
      }
    serialCursor_ = pick->serial();
  } else if (m.mode == static_cast<uint8_t>(rt::MatchmakingMode::RandomMatching)) {
    // The list is known not to be empty here, so size() - 1 cannot wrap.
    pick = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng_)];
  }
  JoinRoom(slot, *pick);
}

void RoomServer::HandleCreate(size_t slot, const CreateRoom& m) {
  Peer& st = peers_[slot];
  const auto& lim = config_.limits;
  if (st.room) {
    SendTo(slot, CreateFailed{static_cast<int16_t>(rt::NetError::InvalidOperation), "already in a room"});
    return;
  }
  st.lobbySinceUs = NowMicros();
  if (!AllowSeatRequest(slot, true) || !WithinSendQueue(slot)) return;
  if (m.maxPlayers > lim.maxPlayersPerRoom) {
    SendTo(slot, CreateFailed{static_cast<int16_t>(rt::NetError::InvalidArgument),
                              "a room holds at most " + std::to_string(lim.maxPlayersPerRoom) + " players"});
    return;
  }
  // 0 asks for the server's limit, capped at 255 because the room keeps its maximum in one byte. A
  // larger number than the limit was refused above.
  const uint8_t maxPlayers = m.maxPlayers == 0 ? static_cast<uint8_t>(std::min<size_t>(lim.maxPlayersPerRoom, 255))
                                               : m.maxPlayers;
  if (matchmaker_) {
    AnswerFromMaster(slot, matchmaker_->Create(st.appVersion, m, maxPlayers, Who(slot), st.door == kDoorWs));
    return;
  }
  // Join-or-create in one step: another searcher may have made a room of this kind since this
  // client's random join found none.
  if (JoinsItsKind(m)) {
    const JoinRandom kind = SameKindAs(m, maxPlayers);
    for (const auto& r : rooms_)
      if (r->Matches(st.appVersion, kind)) {
        Log(LogLevel::Info, Who(slot) + " asked for a room and takes a seat in " + r->name() + ", of its kind");
        JoinRoom(slot, *r);
        return;
      }
  }
  if (rooms_.size() >= lim.maxRooms) {
    SendTo(slot, CreateFailed{static_cast<int16_t>(rt::NetError::TooManyRooms),
                              "the server holds as many rooms as it allows"});
    return;
  }
  if (draining_) {
    SendTo(slot, CreateFailed{static_cast<int16_t>(rt::NetError::TooManyRooms),
                              "the server is shutting down and makes no new rooms"});
    return;
  }
  // Rooms are held by pointer so that they stay where they are while rooms_ grows or shrinks;
  // peers keep plain pointers to them.
  rooms_.push_back(std::make_unique<ServerRoom>(nextRoomSerial_++, NewRoomName(), st.appVersion, m, maxPlayers));
  ++stats_.roomsCreated;
  ServerRoom& room = *rooms_.back();
  Log(LogLevel::Info, "room created",
      "room " + room.name() + " created by " + Who(slot) + " (max " + std::to_string(maxPlayers) + ", version \"" +
          EscapeClientText(st.appVersion) + "\")");
  JoinRoom(slot, room);
}

void RoomServer::JoinRoom(size_t slot, ServerRoom& room) {
  Peer& st = peers_[slot];
  // The id is stored before anything is sent, as both the room description and the notice to the
  // others carry it.
  st.playerId = room.AddMember(slot);
  st.room = &room;
  // The joiner gets the room, then every buffered call and live object in send order, then
  // the end marker: its joined-room notification comes after all of them.
  SendTo(slot, room.Describe(st.playerId));
  // Buffered items are kept as encoded messages, so replaying them to a joiner needs no new
  // encoding. All go on the reliable channel, which keeps them between the room description and
  // the end marker.
  for (const auto& item : room.buffer())
    if (transport_->SendShared(slot, kChannelReliable, true, item.bytes)) ++stats_.messagesOut;
  SendTo(slot, JoinEnd{});
  // The others hear of the player only after its whole replay is queued.
  for (size_t other : OthersInRoom(room, slot)) SendTo(other, PlayerJoined{st.playerId});
  Log(LogLevel::Info,
      Who(slot) + " joined (" + std::to_string(room.members().size()) + "/" + std::to_string(room.maxPlayers()) + ")");
  if (broker_) broker_->RoomChanged(Record(room));
}

void RoomServer::LeaveRoom(size_t slot, bool quiet) {
  Peer& st = peers_[slot];
  ServerRoom* room = st.room;
  if (!room) return;
  if (!quiet) Log(LogLevel::Info, Who(slot) + " left");
  // Copied because the entry is cleared below, before the remaining members are told who left.
  const uint32_t id = st.playerId;
  const bool masterChanged = room->RemoveMember(id);
  // The pointer must be cleared before the room can be erased below, or the entry would point to a
  // freed room.
  st.room = nullptr;
  st.playerId = 0;
  if (room->empty()) {
    if (!quiet) Log(LogLevel::Info, "room " + room->name() + " closed (empty)");
    // Told before the erase, since the name belongs to the room.
    if (broker_) broker_->RoomClosed(room->name());
    std::erase_if(rooms_, [&](const std::unique_ptr<ServerRoom>& r) { return r.get() == room; });
    return;
  }
  // Read after RemoveMember, so a leaving master's successor is named. The one who left is no
  // longer among the members and gets nothing.
  for (const auto& m : room->members()) SendTo(m.peer, PlayerLeft{id, room->masterId()});
  if (broker_) broker_->RoomChanged(Record(*room));
  if (masterChanged && !quiet)
    Log(LogLevel::Info, "player " + std::to_string(room->masterId()) + " is now master of room " + room->name());
}

void RoomServer::HandleRpc(size_t slot, const RpcCall& m, bool reliable) {
  Peer& st = peers_[slot];
  ServerRoom* room = RoomOf(slot);
  if (!room) return;                        // a call still on its way after leaving
  if (!room->ViewIsLive(m.viewId)) return;  // the object is gone: the call is dropped
  // The encoders append, so the shared buffer must be emptied before each use.
  scratch_.clear();
  // The sender id is the one this server assigned, so a client cannot speak for another. A claimed
  // time passes through BoundCallTime, and 0 keeps the call untimed.
  if (!EncodeRpcEvent(st.playerId, m, scratch_,
                      m.madeAtUs ? BoundCallTime(m.madeAtUs, static_cast<uint64_t>(NowMicros())) : 0)) {
    Log(LogLevel::Error, "call too large",
        "call " + EscapeClientText(m.method) + " from " + Who(slot) +
            " cannot be forwarded within the protocol's limits");
    return;
  }
  switch (static_cast<rt::RpcTarget>(m.target)) {
    case rt::RpcTarget::AllBuffered:
      // Both buffer checks stand before the first send, so a refused call reaches nobody: members
      // and later joiners see the same calls.
      if (!WithinBufferShare(*room, st.playerId, scratch_.size())) {
        SendError(slot, rt::NetError::BufferFull, MsgType::Rpc, m.viewId,
                  "this player's share of the room's buffer is full: call " + m.method + " refused");
        return;
      }
      if (!room->CanBuffer(scratch_.size(), config_.limits.maxBufferedItems, config_.limits.maxBufferedBytes)) {
        SendError(slot, rt::NetError::BufferFull, MsgType::Rpc, m.viewId,
                  "the room's buffer is full (" + std::to_string(room->buffer().size()) + " items, " +
                      std::to_string(room->bufferBytes()) + " bytes): call " + m.method + " refused");
        return;
      }
      room->BufferCall(st.playerId, m.viewId, scratch_);
      reliable = true;  // what joiners get from the buffer every member gets
      [[fallthrough]];
    case rt::RpcTarget::All: SendToMany(OthersInRoom(*room, slot), kChannelReliable, reliable, scratch_); break;
    case rt::RpcTarget::MasterClient: {
      if (room->masterId() == st.playerId) return;  // the master ran it itself
      // Sent to one member only and not buffered, so a master that takes over later does not
      // receive it.
      if (const auto* master = room->FindMember(room->masterId()))
        SendToMany({master->peer}, kChannelReliable, reliable, scratch_);
      break;
    }
  }
}

// All tests come before AddObject, so a refused object leaves no trace in the room and reaches
// nobody. The maker is told the reason except when the object cannot be encoded.
void RoomServer::HandleInstantiate(size_t slot, const InstantiateRequest& m) {
  Peer& st = peers_[slot];
  ServerRoom* room = RoomOf(slot);
  if (!room) {
    SendError(slot, rt::NetError::InvalidOperation, MsgType::Instantiate, m.viewId, "not in a room");
    return;
  }
  if (room->masterId() != st.playerId) {
    SendError(slot, rt::NetError::NotMasterClient, MsgType::Instantiate, m.viewId,
              "only the master client creates room objects");
    return;
  }
  if (!room->CanCreateObject(m.viewId, m.viewCount)) {
    SendError(slot, rt::NetError::InvalidArgument, MsgType::Instantiate, m.viewId,
              "view id " + std::to_string(m.viewId) + " is not free");
    return;
  }
  scratch_.clear();
  // Request and event are the same type, RoomObject, so wrapping it in ServerMessage is enough to
  // change the type byte from Instantiate (8) to InstantiateEvent (75).
  if (!Encode(ServerMessage(m), scratch_)) {
    Log(LogLevel::Error, "object too large",
        "object " + EscapeClientText(m.templateName) + " from " + Who(slot) +
            " cannot be forwarded within the protocol's limits");
    return;
  }
  if (!room->CanBuffer(scratch_.size(), config_.limits.maxBufferedItems, config_.limits.maxBufferedBytes)) {
    SendError(slot, rt::NetError::BufferFull, MsgType::Instantiate, m.viewId,
              "the room's buffer is full (" + std::to_string(room->buffer().size()) + " items, " +
                  std::to_string(room->bufferBytes()) + " bytes): object " + m.templateName + " refused");
    return;
  }
  // The room keeps the very bytes that go to the members now, so a joiner later gets an identical
  // message.
  room->AddObject(m.viewId, m.viewCount, scratch_);
  SendToMany(OthersInRoom(*room, slot), kChannelReliable, true, scratch_);
}

void RoomServer::HandleDestroy(size_t slot, const DestroyRequest& m) {
  Peer& st = peers_[slot];
  ServerRoom* room = RoomOf(slot);
  if (!room) {
    SendError(slot, rt::NetError::InvalidOperation, MsgType::Destroy, m.viewId, "not in a room");
    return;
  }
  if (room->masterId() != st.playerId) {
    Log(LogLevel::Info, "refused destroy of view " + std::to_string(m.viewId) + " from " + Who(slot) + ": not master");
    SendError(slot, rt::NetError::NotMasterClient, MsgType::Destroy, m.viewId,
              "only the master client destroys room objects");
    return;
  }
  // False for an id with no object, so a repeated destroy sends no second event.
  if (!room->RemoveObject(m.viewId)) return;  // already gone: nothing to do
  for (size_t other : OthersInRoom(*room, slot)) SendTo(other, DestroyEvent{m.viewId});
}

void RoomServer::HandleStream(size_t slot, const StreamData& m, const uint8_t*, size_t) {
  Peer& st = peers_[slot];
  ServerRoom* room = RoomOf(slot);
  // Only the master client owns state (room objects and scene views); anything else is stale.
  if (!room || room->masterId() != st.playerId) return;
  const std::vector<size_t> others = OthersInRoom(*room, slot);
  if (others.empty()) return;
  scratch_.clear();
  // Encodes only type byte, sender and tick, with no entries. The client's entry bytes follow as
  // the tail, which works because they are the last thing in the message.
  if (!Encode(ServerMessage(StreamEvent{st.playerId, m.tick, nullptr, 0}), scratch_)) return;  // a header always fits
  // The entries still lie in the received packet, so they must be handed over before this handler
  // returns. Unreliable, as a later tick replaces a lost one.
  SendToMany(others, kChannelStream, false, scratch_, Bytes(m.entries, m.size));
  stats_.streamForwarded += others.size();
}

void RoomServer::HandleStreamAck(size_t slot, const StreamAck& m) {
  const Peer& st = peers_[slot];
  const ServerRoom* room = RoomOf(slot);
  // Only the master streams; what a reader read is the master's business alone.
  if (!room || room->masterId() == st.playerId) return;
  // A lost receipt is not resent: each one also covers the 32 ticks before its own, so the next
  // makes up for it.
  for (const auto& member : room->members())
    if (member.playerId == room->masterId())
      SendTo(member.peer, StreamAckEvent{st.playerId, m.tick, m.earlier}, kChannelPing, false);
}

// --- sending ---------------------------------------------------------------------------------

void RoomServer::SendTo(size_t slot, const ServerMessage& m, uint8_t channel, bool reliable) {
  Peer& st = peers_[slot];
  if (!st.connected) return;
  // A buffer of its own and not scratch_, so a message can be sent while a caller still holds an
  // encoded one there, as HandleRpc does when it refuses a call.
  std::vector<uint8_t> bytes;
  // Nothing is sent or counted on a refusal, and the connection stays open.
  if (!Encode(m, bytes)) {
    Log(LogLevel::Error, std::string("a ") + MsgTypeName(static_cast<uint8_t>(MessageType(m))) + " message to " +
                             Who(slot) + " is outside the protocol's limits: not sent");
    return;
  }
  transport_->Send(slot, channel, reliable, bytes);
  ++stats_.messagesOut;
}

void RoomServer::SendError(size_t slot, rt::NetError code, MsgType op, uint32_t viewId, std::string message) {
  // Cut to the limit because Encode would refuse a longer text and the client would then get no
  // error at all. Names taken from the client can make the text that long.
  if (message.size() > limits::kMaxMessageTextLength) message.resize(limits::kMaxMessageTextLength);
  SendTo(slot, ErrorEvent{static_cast<int16_t>(code), static_cast<uint8_t>(op), viewId, std::move(message)});
}

// Sends one message made of `head` followed by `tail` to several slots, so that a broadcast is
// encoded once.
void RoomServer::SendToMany(const std::vector<size_t>& slots, uint8_t channel, bool reliable, Bytes head, Bytes tail) {
  // A member buffer reused to save an allocation per broadcast. It is cleared first, so `slots`
  // must never be sendSlots_ itself.
  std::vector<size_t>& live = sendSlots_;
  live.clear();
  for (size_t s : slots)
    if (peers_[s].connected) live.push_back(s);
  // Counts what the transport reports as sent, which need not be the number of slots.
  if (!live.empty()) stats_.messagesOut += transport_->SendToMany(live, channel, reliable, head, tail);
}

// Returns a copy, so a caller can go on looping over it whatever happens to the member list
// meanwhile.
std::vector<size_t> RoomServer::OthersInRoom(const ServerRoom& room, size_t except) const {
  std::vector<size_t> out;
  out.reserve(room.members().size());
  for (const auto& m : room.members())
    if (m.peer != except) out.push_back(m.peer);
  return out;
}

ServerRoom* RoomServer::RoomOf(size_t slot) const { return peers_[slot].room; }

std::string RoomServer::NewRoomName() {
  static const char* hex = "0123456789abcdef";
  for (;;) {
    uint64_t v = rng_();
    std::string name = "room-";
    // Each turn uses the low four bits as one hex digit and shifts them out, which gives names of
    // "room-" and 12 digits.
    for (int i = 0; i < 12; ++i, v >>= 4) name += hex[v & 15];
    // Draws again when a room held here has the name already, since broker_ is told of rooms by
    // name.
    if (std::none_of(rooms_.begin(), rooms_.end(), [&](const auto& r) { return r->name() == name; })) return name;
  }
}

}  // namespace net
