/*
 * Joins the game to a room session: engine calls become session messages, and session events
 * become remote calls, room objects, streamed state and emitted signals. Service drives it once a
 * frame: it runs the queued notifications, writes a tick of view state when one is due, services
 * the session, then sends receipts and flushes. Views enter `views_` through AttachView, and
 * incoming calls, streams and destroys find their target there by id. In offline mode the same
 * entry points answer from the `offline...` fields, and their signals wait in `deferred_` for the
 * next Service. Room objects can be made only after the first Service, which supplies the engine
 * pointer.
 */
#include "roomnet/room_network.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#ifndef __EMSCRIPTEN__
#include "net/ws_client_transport.h"
#endif

namespace net {

std::unique_ptr<rt::Network> MakeRoomNetwork(RoomNetworkSettings settings) {
  return std::make_unique<RoomNetwork>(std::move(settings));
}

namespace {

#ifndef __EMSCRIPTEN__
// A local or LAN match needs few connections, and ENet walks every slot on each service.
constexpr size_t kEmbeddedMaxClients = 64;
#endif

// Length is counted in bytes and `maxLength` itself is allowed; an empty name is refused.
bool ValidName(const std::string& s, size_t maxLength) {
  if (s.empty() || s.size() > maxLength) return false;
  // Read as unsigned char because std::isalnum is undefined for negative values, which a plain
  // char holding a byte from 0x80 up may be.
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-')) return false;
  return true;
}

// Rotation is stored x, y, z, w. MakeRoomObject reads it back into a Quat constructor that takes w
// first, so the two must change together.
Placement ToPlacement(const rt::Vec3& p, const rt::Quat& q) {
  Placement out;
  out.position[0] = p.x;
  out.position[1] = p.y;
  out.position[2] = p.z;
  out.rotation[0] = q.x;
  out.rotation[1] = q.y;
  out.rotation[2] = q.z;
  out.rotation[3] = q.w;
  return out;
}

}  // namespace

// The session takes its clock from the member `settings_`, as the parameter has been moved from by
// then. `settings_` must therefore stay declared before `session_` in the class, since members are
// initialised in declaration order.
RoomNetwork::RoomNetwork(RoomNetworkSettings settings)
    : settings_(std::move(settings)),
      session_(
          *this, [this](std::string_view line) { Log(std::string(line)); }, settings_.clock) {}

// The session is closed before the embedded server stops, so a client connected to its own server
// can still say goodbye to it.
RoomNetwork::~RoomNetwork() {
  closing_ = true;  // the engine may be half gone: log to stderr from here on
  session_.Disconnect();
  session_.FinishClosing();
#ifndef __EMSCRIPTEN__
  embedded_.Stop();
#endif
}

// Before the first Service there is no engine yet, so lines go to stderr then as well as during
// destruction.
void RoomNetwork::Log(const std::string& line) const {
  if (engine_ && !closing_) engine_->Log("net: " + line);
  else std::fprintf(stderr, "net: %s\n", line.c_str());
}

void RoomNetwork::LogSendFailure(const std::string& line) {
  // One line per cause: a game that keeps calling must not flood the log.
  const std::string cause = line.substr(0, line.find(" (first:"));
  // The method name after "(first:" is not part of the cause. A failing call to Fire and then one
  // to Jump outside a room give the same cause, so only Fire's line is logged. SendCall clears
  // `sendFailure_` once a call finds the client in a room, and the next failure is logged again.
  if (cause == sendFailure_) return;
  sendFailure_ = cause;
  Log(line);
}

void RoomNetwork::LogError(const std::string& line) const {
  if (engine_ && !closing_) engine_->LogError("net: " + line);
  else std::fprintf(stderr, "net: error: %s\n", line.c_str());
}

// --- the frame -------------------------------------------------------------------------------

void RoomNetwork::Service(rt::Engine& engine) {
  engine_ = &engine;
  if (!deferred_.empty()) {
    // The queue is swapped out first, because a callback may queue another one: that would grow
    // the vector being walked. What is queued meanwhile runs on the next Service.
    std::vector<std::function<void()>> due;
    due.swap(deferred_);
    for (auto& fn : due) fn();
  }
  // A negative delta counts as zero, so the clocks below never run backwards.
  const double dt = std::max(0.0f, engine.time().unscaledDeltaTime);
  // In a room with readers, everything this client sends rides in a tick's datagram. A tick may
  // go early: with an acknowledgement ENet sends for something that came in (which would take a
  // datagram of its own), with a probe or ENet's keep-alive that has waited long for a tick, or,
  // a quarter of an interval after the last tick at the soonest, with a call or keep-alive that
  // is due. The grid's next turn is then skipped. So calls wait at most a quarter of an
  // interval, the ticks keep their rate on average (never more than three ahead of it for a
  // call, eight for the others), and there is one datagram a tick.
  bool tickDue = false, mayTickEarly = false, mayRideEarly = false, inStreamRoom = false;
  if (session_.inRoom() && session_.room().playerCount() >= 2) {  // nobody to read it otherwise
    const double interval = 1.0 / serializationRate();
    serializeClock_ += dt;
    sinceTick_ += dt;
    // The remainder is kept but whole missed turns are dropped. At 10 ticks a second, a clock at
    // 0.25 s falls to 0.05 s and gives one turn, not two. A turn that comes while ticks are ahead
    // pays one of them back instead of writing.
    if (serializeClock_ >= interval) {
      serializeClock_ = std::fmod(serializeClock_, interval);
      if (ticksAhead_ > 0) --ticksAhead_;
      else tickDue = true;
    }
    mayRideEarly = !tickDue && ticksAhead_ < kMostTicksAheadToRide;
    // At 10 ticks a second the interval is 100 ms, so a due call can bring a tick forward from 25
    // ms after the last one. Riding on an acknowledgement has no such wait, only its own limit on
    // ticks ahead.
    mayTickEarly = !tickDue && ticksAhead_ < kMostTicksAhead && sinceTick_ >= interval / 4;
    inStreamRoom = true;
  } else {
    // Without a reader nothing is owed or ahead, so the rhythm starts from zero when a second
    // player is there.
    serializeClock_ = sinceTick_ = 0;
    streaming_ = false;
    ticksAhead_ = 0;
  }
  // Written before the session is serviced, so that the tick is already queued if an
  // acknowledgement goes out this frame.
  if (tickDue) streaming_ = WriteStreams();
  // Whatever is due goes with an acknowledgement ENet sends this frame, if it sends one.
  if (mayRideEarly) session_.RideNextAcknowledgement([this] { TickEarly(); });
  else session_.RideNextAcknowledgement(nullptr);
  session_.Service();
  SendReceipts();
  // True when the queued data already left with an acknowledgement; a second flush would cost
  // another datagram.
  bool flushed = session_.rodeAcknowledgement();
  // A probe that would otherwise go alone takes a tick early too, as an acknowledgement does.
  const bool mayTickForKeepAlive = mayRideEarly && session_.keepAliveWaiting();
  if (!flushed && (tickDue || (mayTickEarly && session_.hasDueMessages()) || mayTickForKeepAlive)) {
    // A due tick was written above, so only an early one still has to be written before the flush.
    if (!tickDue) TickEarly();
    session_.Flush();
    flushed = true;
  }
  const double sendInterval = 1.0 / sendRate();
  sendClock_ += dt;
  // This slower clock serves the time without stream ticks, such as matchmaking or being alone in
  // a room. With readers present the ticks do the flushing, unless a simulated link needs its
  // releases.
  if (sendClock_ >= sendInterval) {
    sendClock_ = std::fmod(sendClock_, sendInterval);
    // A simulated lag releases what fell due at the send rate, as a real link would carry it.
    if (!flushed && (!inStreamRoom || session_.simulating())) session_.Flush();
  }
}

// Also runs as a callback from the session while it is being serviced. The room may have been left
// since Service looked, hence the check before anything is counted or written.
void RoomNetwork::TickEarly() {
  if (!session_.inRoom()) return;
  ++ticksAhead_;
  streaming_ = WriteStreams();
}

// Writes one tick of the views this client owns and returns true only if something was handed to
// the session successfully. Service calls it directly for a tick on the grid; TickEarly calls it
// for one ahead of the grid.
bool RoomNetwork::WriteStreams() {
  std::vector<rt::NetworkView*> owned;
  // Entries whose view no longer exists are erased along the way. The iterator moves on before the
  // checks that skip a view, so `continue` cannot stay on the same entry.
  for (auto it = views_.begin(); it != views_.end();) {
    rt::NetworkView* v = it->second.get();
    if (!v) {
      it = views_.erase(it);
      continue;
    }
    ++it;
    if (v->gameObject().destroyPending() || !v->gameObject().activeInHierarchy()) continue;
    if (v->isMine() && !v->observed().empty()) owned.push_back(v);
  }
  std::vector<int> readers;
  for (int p : session_.room().players)
    if (p != session_.localId()) readers.push_back(p);
  std::sort(readers.begin(), readers.end());
  // The receipts are told who should read this tick before it is written. Only the master passes
  // them to the writer, because clients send receipts for the master's ticks alone.
  receipts_.Begin(readers, tick_);
  const std::vector<uint8_t>& entries = streamWriter_.Write(
      owned, session_.localId(), serializationRate(), [this](const std::string& line) { LogError(line); }, tick_,
      session_.isMaster() ? &receipts_ : nullptr);
  // Reset even when nothing is sent, so the quarter-interval wait for an early tick counts from
  // the last attempt.
  sinceTick_ = 0;
  // A heap at rest streams nothing: an empty tick now and then tells the readers the master is
  // still there (their receipts tell it the same of them).
  constexpr int64_t kQuietTickUs = 250'000;
  const int64_t now = session_.Now();
  // If the last stream went out at 1,000,000 us, an empty tick is sent from 1,250,000 us on. A
  // client that is not the master sends nothing when it has no entries.
  const bool heartbeat = entries.empty() && session_.isMaster() && now - lastStreamSentUs_ >= kQuietTickUs;
  const bool any = (!entries.empty() || heartbeat) && session_.SendStream(tick_, entries);
  if (any) lastStreamSentUs_ = now;
  // The number advances even when nothing was sent, so readers must accept gaps; OnStream only
  // requires that numbers do not go back.
  ++tick_;
  return any;
}

double RoomNetwork::playersSilentSeconds() const {
  // Alone in a room, or outside one, there is nobody to be silent, so the answer is 0. Calls,
  // streams, receipts, a player entering and the own join all restart the count; 2,500,000 us
  // since the last of them reads as 2.5.
  if (!session_.inRoom() || session_.room().playerCount() < 2 || heardFromPlayersUs_ == 0) return 0;
  return static_cast<double>(session_.Now() - heardFromPlayersUs_) / 1e6;
}

// --- connection ------------------------------------------------------------------------------

bool RoomNetwork::Connect(const std::string& gameVersion) {
  if (offlineMode()) {
    LogError("offline mode: no connection is made");
    return false;
  }
  // The limit is in bytes. Taking each byte as unsigned lets UTF-8 bytes from 0x80 up pass; as
  // signed chars they would be negative and be refused as control characters.
  if (gameVersion.size() > limits::kMaxVersionLength ||
      std::any_of(gameVersion.begin(), gameVersion.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    LogError("the game version must be at most 64 printable characters");
    return false;
  }
  // Copies, because a local server replaces both below; `settings_` must keep its empty host so
  // that the next Connect chooses a local server again.
  std::string host = settings_.serverHost;
  uint16_t port = settings_.serverPort;
  // A supplied transport takes precedence over everything below, and no local server is started
  // for it even when the host is empty.
  if (settings_.transport) {
    session_.SetTransportFactory(settings_.transport);
    return session_.Connect(host, port, gameVersion, autoJoinLobby(), settings_.timeoutMs);
  }
#ifdef __EMSCRIPTEN__
  LogError("no transport to reach the room server with");
  return false;
#else
  // An empty host means playing on this machine's own server, at whatever port StartLocalServer
  // reports.
  if (host.empty()) {
    host = "127.0.0.1";
    port = StartLocalServer();
  }
  // WebSocket is used only towards a configured host; a local server is reached with no factory
  // set.
  if (settings_.webSocket && !settings_.serverHost.empty()) {
    const WsClientOptions ws{settings_.tls, settings_.tlsCaFile, {}};
    // The options are captured by value, since the session keeps the factory after this call has
    // returned.
    session_.SetTransportFactory([ws] { return MakeWsClientTransport(ws); });
  } else {
    session_.SetTransportFactory(nullptr);
  }
  return session_.Connect(host, port, gameVersion, autoJoinLobby(), settings_.timeoutMs);
#endif
}

#ifndef __EMSCRIPTEN__
// Returns the port to join on this machine, trying in turn: the server process already started, a
// new process, an embedded server, and finally whatever already listens on the configured port.
// Calling it again while one of its servers runs starts nothing new.
uint16_t RoomNetwork::StartLocalServer() {
  if (serverProcess_.running()) return serverProcess_.port();
  // A running embedded server rules out a new process, so a reconnect returns to the same server
  // and not to a second one beside it.
  if (!settings_.serverProgram.empty() && !embedded_.running()) {
    std::string error;
    serverProcess_.logFile = settings_.serverLogFile;
    if (serverProcess_.Start(settings_.serverProgram, settings_.embeddedBind, settings_.serverPort,
                             settings_.serverIdleSeconds, kEmbeddedMaxClients, error)) {
      Log("started the room server process " + std::to_string(serverProcess_.pid()) + " on port " +
          std::to_string(serverProcess_.port()) + "; it stays for the match if this game ends");
      return serverProcess_.port();
    }
    Log(error + "; trying it in this process");
  }
  if (!embedded_.running()) {
    ServerConfig config;
    config.bindAddress = settings_.embeddedBind;
    config.port = settings_.serverPort;
    config.maxClients = kEmbeddedMaxClients;
    // The line is a view and need not end in a zero byte, so its length is passed to the format.
    const auto sink = [](LogLevel, std::string_view line) {
      std::fprintf(stderr, "room server: %.*s\n", static_cast<int>(line.size()), line.data());
    };
    if (embedded_.Start(config, sink))
      Log("started the embedded room server on port " + std::to_string(embedded_.port()));
    else Log("a room server already listens on port " + std::to_string(settings_.serverPort) + "; joining it");
  }
  // When the embedded server did not start, the configured port is returned and the client joins
  // the server there.
  return embedded_.running() ? embedded_.port() : settings_.serverPort;
}
#endif

void RoomNetwork::Disconnect() {
  if (offlineMode()) {
    // Nothing is open offline in this state, so no second disconnect is announced.
    if (offlineState_ == rt::ClientState::PeerCreated) return;
    offlineInRoom_ = false;
    offlineRoom_ = rt::Room{};
    (void)rt::Network::SetOfflineMode(false);  // the base only records the mode
    stateAfterOffline_ = rt::ClientState::Disconnected;
    // Queued, so the caller gets control back before listeners hear of it, on the next Service.
    deferred_.push_back([this] { onDisconnected.Emit(rt::DisconnectCause::DisconnectByClientLogic); });
    return;
  }
  session_.Disconnect();
  // Tick numbers and receipts belong to the room that was left; kept, they could make ticks of the
  // next one look old.
  lastTickFrom_.clear();
  ForgetReceipts();
}

// Offline counts as connected even before a room is made; inRoom is what tells the two apart.
bool RoomNetwork::isConnected() const { return offlineMode() || session_.connected(); }

bool RoomNetwork::inRoom() const { return offlineMode() ? offlineInRoom_ : session_.inRoom(); }

bool RoomNetwork::isMasterClient() const { return offlineMode() || session_.isMaster(); }

rt::ClientState RoomNetwork::connectionState() const {
  if (offlineMode()) return offlineState_;
  // A session that has not been used reports PeerCreated. After offline mode was left,
  // `stateAfterOffline_` makes this read Disconnected instead.
  if (session_.state() == rt::ClientState::PeerCreated) return stateAfterOffline_;
  return session_.state();
}

// Returns true when the mode is as asked, including when it already was. Turning it off here drops
// the offline room without a signal, whereas Disconnect also queues onDisconnected.
bool RoomNetwork::SetOfflineMode(bool on) {
  if (on == offlineMode()) return true;
  if (on) {
    const rt::ClientState s = session_.state();
    // A live session would go on receiving events while the getters answer for the offline room,
    // so it has to be disconnected first.
    if (s != rt::ClientState::PeerCreated && s != rt::ClientState::Disconnected) {
      LogError("cannot switch to offline mode while connected");
      return false;
    }
    (void)rt::Network::SetOfflineMode(true);  // the base only records the mode
    offlineState_ = rt::ClientState::ConnectedToMaster;
    offlineInRoom_ = false;
    deferred_.push_back([this] {
      // The mode may be switched off again before the next Service, and then the signal must not
      // come.
      if (offlineMode()) onConnectedToMaster.Emit();
    });
  } else {
    (void)rt::Network::SetOfflineMode(false);  // the base only records the mode
    offlineInRoom_ = false;
    offlineRoom_ = rt::Room{};
    offlineState_ = rt::ClientState::PeerCreated;
    stateAfterOffline_ = rt::ClientState::Disconnected;
  }
  return true;
}

int RoomNetwork::ping() const { return offlineMode() ? 0 : session_.pingMs(); }

void RoomNetwork::SetNetworkSimulation(const rt::NetworkSimulation& s) {
  rt::Network::SetNetworkSimulation(s);
  session_.SetSimulation(s);
}

// --- matchmaking -----------------------------------------------------------------------------

bool RoomNetwork::JoinRandomRoom(const rt::RoomProperties& expected, uint8_t expectedMaxPlayers,
                                 rt::MatchmakingMode mode) {
  if (expected.size() > limits::kMaxProperties) {
    LogError("at most 16 expected properties");
    return false;
  }
  if (offlineMode()) {
    // Offline, a random join makes the room, as there is nobody else.
    rt::RoomOptions options;
    // The expected properties become the new room's own, so a caller reading them back finds what
    // it asked for.
    options.maxPlayers = expectedMaxPlayers;
    options.customRoomProperties = expected;
    return CreateRoom(options);
  }
  return session_.JoinRandom(net::JoinRandom{expectedMaxPlayers, static_cast<uint8_t>(mode), expected});
}

bool RoomNetwork::CreateRoom(const rt::RoomOptions& options) {
  if (options.customRoomProperties.size() > limits::kMaxProperties ||
      options.customRoomPropertiesForLobby.size() > limits::kMaxProperties) {
    LogError("at most 16 room properties");
    return false;
  }
  if (offlineMode()) {
    // One offline room at a time: a second create is refused without a log line and leaves the
    // first as it is.
    if (offlineInRoom_) return false;
    offlineRoom_ = rt::Room{};
    offlineRoom_.name = "offline room";
    // The one player has id 1 and is the master, which must agree with what localPlayerId and
    // isMasterClient answer offline.
    offlineRoom_.players = {1};
    offlineRoom_.masterClientId = 1;
    offlineRoom_.maxPlayers = options.maxPlayers;
    offlineRoom_.isOpen = options.isOpen;
    offlineRoom_.isVisible = options.isVisible;
    offlineRoom_.customProperties = options.customRoomProperties;
    offlineRoom_.propertiesListedInLobby = options.customRoomPropertiesForLobby;
    offlineInRoom_ = true;
    offlineState_ = rt::ClientState::Joined;
    // The room can be read as soon as this returns, but onJoinedRoom comes on the next Service,
    // and only if the room has not been left by then.
    deferred_.push_back([this] {
      if (offlineMode() && offlineInRoom_) onJoinedRoom.Emit();
    });
    return true;
  }
  return session_.CreateRoom(net::CreateRoom{options.maxPlayers, options.isVisible, options.isOpen,
                                             options.customRoomProperties, options.customRoomPropertiesForLobby});
}

// The pointer is borrowed and null outside a room. Offline it points at a member that Disconnect
// and the next CreateRoom overwrite, so fetch it again instead of keeping it.
const rt::Room* RoomNetwork::currentRoom() const {
  if (offlineMode()) return offlineInRoom_ ? &offlineRoom_ : nullptr;
  return session_.inRoom() ? &session_.room() : nullptr;
}

int RoomNetwork::localPlayerId() const {
  // 0 stands for no player; it is the answer offline until a room is made.
  if (offlineMode()) return offlineInRoom_ ? 1 : 0;
  return session_.localId();
}

bool RoomNetwork::SetRoomOpen(bool open) {
  // Offline the change takes effect at once; online only the master may ask the session for it.
  if (offlineMode()) {
    if (!offlineInRoom_) return false;
    offlineRoom_.isOpen = open;
    return true;
  }
  if (!session_.isMaster()) {
    LogError("only the master client opens or closes the room");
    return false;
  }
  return session_.SetRoomOpen(open);
}

bool RoomNetwork::ReportCheat(const std::string& what) { return !offlineMode() && session_.ReportCheat(what); }

// --- remote calls ----------------------------------------------------------------------------

bool RoomNetwork::CheckCall(const std::string& method, const rt::RpcArgs& args) const {
  // SendCall checks before it looks at the mode, so a call that would be refused online is refused
  // offline too.
  if (!ValidName(method, limits::kMaxMethodNameLength)) {
    LogError("remote call \"" + method + "\": a method name is 1 to 64 letters, digits, '_', '.' or '-'");
    return false;
  }
  if (args.size() > limits::kMaxRpcArgs) {
    LogError("remote call " + method + ": at most 16 arguments");
    return false;
  }
  // Only float arguments are examined: NaN and both infinities are refused, and the other argument
  // types pass as they are.
  for (const auto& a : args)
    if (const auto* f = std::get_if<float>(&a); f && !std::isfinite(*f)) {
      LogError("remote call " + method + ": a float argument is not a finite number");
      return false;
    }
  return true;
}

void RoomNetwork::SendRpc(rt::NetworkView& view, const std::string& method, rt::RpcTarget target,
                          const rt::RpcArgs& args) {
  SendTimedRpc(view, method, target, args, 0);
}

int64_t RoomNetwork::sharedTimeMicros() const {
  // Until the session's shared clock is valid, and offline, the base class's clock answers.
  if (offlineMode() || !session_.sharedClockValid()) return rt::Network::sharedTimeMicros();
  // Held at 1 or more, because 0 is what SendRpc passes for a call that carries no time.
  return std::max<int64_t>(1, session_.sharedTimeMicros());
}

void RoomNetwork::SendTimedRpc(rt::NetworkView& view, const std::string& method, rt::RpcTarget target,
                               const rt::RpcArgs& args, int64_t madeAtMicros) {
  SendCall(view, method, target, args, madeAtMicros, true);
}

void RoomNetwork::SendUnreliableRpc(rt::NetworkView& view, const std::string& method, rt::RpcTarget target,
                                    const rt::RpcArgs& args) {
  // A buffered call is sent reliably even through here; calls to the other targets may be lost.
  SendCall(view, method, target, args, 0, target == rt::RpcTarget::AllBuffered);
}

// The one path for the three kinds of call. It refuses bad arguments and views without an id, runs
// the call locally where the target includes this client, and sends it when others must hear it.
void RoomNetwork::SendCall(rt::NetworkView& view, const std::string& method, rt::RpcTarget target,
                           const rt::RpcArgs& args, int64_t madeAtMicros, bool reliable) {
  // The time travels as an unsigned number, and -1 would arrive as 18446744073709551615.
  if (madeAtMicros < 0) madeAtMicros = 0;
  if (!CheckCall(method, args)) return;
  // The receivers find the view by this id, so a call without one could reach nobody.
  if (view.viewId() <= 0) {
    LogError("remote call " + method + " through a view without an id");
    return;
  }
  const auto runHere = [&] {
    const rt::RpcInfo info{localPlayerId(), &view, madeAtMicros};
    if (!view.InvokeRpc(method, args, info))
      Log("no receiver for " + method + " on view " + std::to_string(view.viewId()));
  };
  // With a single player who is also the master, every target comes down to running the call here.
  if (offlineMode()) {
    if (offlineInRoom_) runHere();
    else LogSendFailure("remote calls are not run: not in a room (first: " + method + ")");
    return;
  }
  if (!session_.inRoom()) {
    LogSendFailure("remote calls are not sent: not in a room (first: " + method + ")");
    return;
  }
  // Being in a room again re-arms the log for the next failure.
  sendFailure_.clear();
  // The master calling itself needs no network: the call runs at once and nothing is sent.
  if (target == rt::RpcTarget::MasterClient && session_.isMaster()) {
    runHere();
    return;
  }
  // Sent before it runs here, so calls it makes itself reach the others after it.
  session_.SendRpc(RpcCall{static_cast<uint8_t>(target), static_cast<uint32_t>(view.viewId()), method, args,
                           static_cast<uint64_t>(madeAtMicros)},
                   reliable);
  // For every target but MasterClient the caller runs its own call too, without waiting for the
  // server.
  if (target != rt::RpcTarget::MasterClient) runHere();
}

void RoomNetwork::OnRpc(const RpcEvent& e) {
  heardFromPlayersUs_ = session_.Now();
  rt::NetworkView* v = FindView(static_cast<int>(e.viewId));
  if (!v) return;  // the view is gone: the call is dropped
  const rt::RpcInfo info{static_cast<int>(e.senderId), v, static_cast<int64_t>(e.madeAtUs)};
  if (!v->InvokeRpc(e.method, e.args, info))
    Log("no receiver for " + e.method + " on view " + std::to_string(e.viewId));
}

// --- views -----------------------------------------------------------------------------------

rt::NetworkView* RoomNetwork::FindView(int viewId) {
  // Returns null for an unknown id, for a view that no longer exists, whose entry is dropped here,
  // and for one whose object is being destroyed. Callers need only the null test.
  const auto it = views_.find(viewId);
  if (it == views_.end()) return nullptr;
  rt::NetworkView* v = it->second.get();
  if (!v) {
    views_.erase(it);
    return nullptr;
  }
  return v->gameObject().destroyPending() ? nullptr : v;
}

void RoomNetwork::AttachView(rt::NetworkView& view) {
  // Active only while MakeRoomObject runs: a view that wakes without an id then takes the next one
  // of the object being built.
  if (identity_.active && view.viewId() == 0) {
    SetViewIdentity(view, identity_.nextId++, true, 0);
    ++identity_.assigned;
  }
  const int id = view.viewId();
  if (id <= 0) return;  // a scene view registers once the scene gives it its id
  if (!view.isRoomObject() && id > rt::kMaxSceneViewId)
    LogError("scene view id " + std::to_string(id) + " is outside 1.." + std::to_string(rt::kMaxSceneViewId));
  auto& slot = views_[id];
  // The slot goes to the view attached last. The earlier one stays alive but is no longer found by
  // id.
  if (slot && slot.get() != &view)
    LogError("two live views carry id " + std::to_string(id) + "; the later one is used");
  slot = rt::Ref<rt::NetworkView>(&view);
}

void RoomNetwork::DetachView(rt::NetworkView& view) {
  const auto it = views_.find(view.viewId());
  // Erased only if the slot is dead or holds this very view. A view that lost its id to a later
  // one must not remove that one when it goes.
  if (it != views_.end() && (!it->second || it->second.get() == &view)) views_.erase(it);
}

// --- room objects ----------------------------------------------------------------------------

rt::GameObject* RoomNetwork::MakeRoomObject(const std::string& templateName, const Placement& p, int firstViewId,
                                            int& viewCount) {
  // Views take consecutive ids while this is set. With a first id of 1200, two views that wake up
  // get 1200 and 1201, an inactive one then gets 1202, and `viewCount` is 3. Each client must
  // build the template in the same order, or the ids would name different views.
  identity_ = Identity{true, firstViewId, 0};
  const rt::Vec3 position(p.position[0], p.position[1], p.position[2]);
  const rt::Quat rotation(p.rotation[3], p.rotation[0], p.rotation[1], p.rotation[2]);
  rt::GameObject* object = engine_->Instantiate(rt::Template{templateName}, position, rotation);
  // Views that did not wake up (an inactive part of the tree) get theirs in tree order.
  if (object)
    for (rt::NetworkView* v : object->GetComponentsInChildren<rt::NetworkView>())
      if (v->viewId() == 0) {
        SetViewIdentity(*v, identity_.nextId++, true, 0);
        ++identity_.assigned;
      }
  viewCount = identity_.assigned;
  // Cleared before returning, so a view attached later does not take an id from this object's run.
  identity_ = Identity{};
  return object;
}

rt::GameObject* RoomNetwork::InstantiateRoomObject(const std::string& templateName, const rt::Vec3& position,
                                                   const rt::Quat& rotation, uint8_t group) {
  // The engine pointer is set by Service, and without it there is nothing to create objects with.
  if (!engine_) {
    LogError("room object " + templateName + ": the client has not been serviced by an engine yet");
    return nullptr;
  }
  if (!ValidName(templateName, limits::kMaxTemplateNameLength) || !engine_->HasTemplate(templateName)) {
    LogError("room object: unknown template \"" + templateName + "\"");
    return nullptr;
  }
  const Placement placement = ToPlacement(position, rotation);
  if (offlineMode()) {
    if (!offlineInRoom_) {
      LogError("room object " + templateName + ": not in a room");
      return nullptr;
    }
    int count = 0;
    rt::GameObject* object = MakeRoomObject(templateName, placement, nextOfflineViewId_, count);
    // Advances by at least one, even when the template made no view or no object. An object with
    // three views starting at id n moves the counter to n + 3.
    nextOfflineViewId_ += std::max(count, 1);
    return object;
  }
  if (!session_.isMaster()) {
    LogError("room object " + templateName + ": only the master client creates room objects");
    return nullptr;
  }
  // The id is only looked at here. It is reserved after the object exists and its views are
  // counted, so a failed creation uses up none.
  const uint32_t first = session_.nextViewId();
  int count = 0;
  rt::GameObject* object = MakeRoomObject(templateName, placement, static_cast<int>(first), count);
  if (!object) return nullptr;
  // The upper bound also keeps the count within the uint8_t it is sent as.
  if (count == 0 || count > static_cast<int>(limits::kMaxViewsPerObject)) {
    LogError("room object " + templateName + ": its template needs 1 to 16 network views, it has " +
             std::to_string(count));
    // Nobody else has been told of the object yet, so removing it here is enough.
    engine_->Destroy(*object);
    return nullptr;
  }
  (void)session_.ReserveViewIds(static_cast<uint8_t>(count));
  session_.SendInstantiate(InstantiateRequest{first, static_cast<uint8_t>(count), templateName, placement, group});
  return object;
}

bool RoomNetwork::Destroy(rt::GameObject& object) {
  rt::NetworkView* v = object.GetComponent<rt::NetworkView>();
  if (!v || !v->isRoomObject()) {
    LogError("destroy: " + object.name() + " is not a room object");
    return false;
  }
  // A second destroy returns false without a log line and sends no second message.
  if (object.destroyPending()) return false;  // already on its way out
  if (offlineMode()) {
    object.engine().Destroy(object);
    return true;
  }
  if (!session_.isMaster()) {
    LogError("destroy of view " + std::to_string(v->viewId()) +
             " refused: only the master client destroys room objects");
    return false;
  }
  // The others know the object by the id of this view, so the message goes out before the local
  // object is given up.
  session_.SendDestroy(static_cast<uint32_t>(v->viewId()));
  object.engine().Destroy(object);
  return true;
}

void RoomNetwork::OnInstantiate(const InstantiateEvent& e) {
  if (!engine_) return;
  int count = 0;
  // Built from the master's first id, so that both sides give the same view the same id. If the
  // view counts differ the object stays and the mismatch is logged.
  rt::GameObject* object = MakeRoomObject(e.templateName, e.placement, static_cast<int>(e.viewId), count);
  if (!object) LogError("room object " + e.templateName + " not created: unknown template");
  else if (count != e.viewCount)
    LogError("room object " + e.templateName + " has " + std::to_string(count) + " views here and " +
             std::to_string(e.viewCount) + " on the master client");
}

void RoomNetwork::OnDestroy(uint32_t viewId) {
  // FindView gives null for an object already on its way out, so a repeated destroy does nothing.
  if (rt::NetworkView* v = FindView(static_cast<int>(viewId))) v->gameObject().engine().Destroy(v->gameObject());
}

// --- streamed state --------------------------------------------------------------------------

void RoomNetwork::OnStream(const StreamEvent& e) {
  heardFromPlayersUs_ = session_.Now();
  const int sender = static_cast<int>(e.senderId);
  // A sender not heard before starts at 0, so its first tick is accepted whatever its number.
  uint32_t& last = lastTickFrom_[sender];
  // An equal number is let through and read again; the receipt step below counts it only once.
  if (e.tick < last) return;  // older than what was read already
  last = e.tick;
  const bool all = ReadStreamEntries(e.entries, e.size, sender, [this](uint32_t viewId) -> rt::NetworkView* {
    rt::NetworkView* v = FindView(static_cast<int>(viewId));
    // A view this client owns is withheld, so a stream from another player cannot overwrite its
    // state.
    return v && !v->isMine() ? v : nullptr;
  });
  // A tick counts as read when every block reached its view (one for an object not made here
  // yet must come again); only the master's ticks are receipted.
  if (!all || sender != session_.room().masterClientId || e.tick <= read_.latest) return;
  // Bit n of `earlier` stands for tick `latest` - 1 - n. With `latest` 10 and tick 9 read (binary
  // 1), tick 13 gives a step of 3 and binary 1100: bit 2 is tick 10, bit 3 is tick 9, and ticks 11
  // and 12 stay unread.
  const uint32_t step = e.tick - read_.latest;
  // Nothing read before, or a gap beyond the 32 bits, leaves no earlier tick to report. A step of
  // exactly 32 still fits the previous tick in the top bit, but shifting a 32-bit value by 32 is
  // undefined, hence the separate case.
  if (read_.latest == 0 || step > 32) read_.earlier = 0;
  else read_.earlier = (step == 32 ? 0u : read_.earlier << step) | (1u << (step - 1));
  read_.latest = e.tick;
  ++read_.sinceReceipt;
}

void RoomNetwork::SendReceipts() {
  // A receipt every few ticks read, or a little after the last when fewer came.
  constexpr int kTicksPerReceipt = 8;
  constexpr int64_t kMostReceiptWaitUs = 300'000;
  // The master has no ticks to receipt, since receipts are for its own stream.
  if (read_.sinceReceipt == 0 || !session_.inRoom() || session_.isMaster()) return;
  const int64_t now = session_.Now();
  // Eight ticks read send a receipt at once; fewer wait until 300 ms after the last one.
  if (read_.sinceReceipt < kTicksPerReceipt && now - read_.receiptAtUs < kMostReceiptWaitUs) return;
  // The count is cleared only when the send succeeded; otherwise the next frame tries again with
  // the latest state.
  if (session_.SendStreamAck(StreamAck{read_.latest, read_.earlier})) {
    read_.sinceReceipt = 0;
    read_.receiptAtUs = now;
  }
}

void RoomNetwork::OnStreamAck(const StreamAckEvent& e) {
  heardFromPlayersUs_ = session_.Now();
  // A receipt may still arrive at a client that is not the master; it then counts only as a sign
  // of life.
  if (session_.isMaster()) receipts_.Add(static_cast<int>(e.readerId), e.tick, e.earlier);
}

// Drops both sides of the bookkeeping: what was read from the master, and what others reported of
// this client's ticks. Each client numbers its own ticks, so after a master change an old `latest`
// of 900 would leave the new master's tick 400 without a receipt.
void RoomNetwork::ForgetReceipts() {
  read_ = ReadTicks{};
  receipts_.Clear();
}

// --- notifications ---------------------------------------------------------------------------

void RoomNetwork::OnConnectedToMaster() {
  Log("connected to the room service");
  onConnectedToMaster.Emit();
}

void RoomNetwork::OnJoinedLobby() {
  Log("connected to the room service and joined the lobby");
  onJoinedLobby.Emit();
}

void RoomNetwork::OnFailedToConnect(rt::DisconnectCause cause) {
  Log(std::string("could not connect to the room service: ") + rt::DisconnectCauseName(cause));
  onFailedToConnect.Emit(cause);
}

void RoomNetwork::OnDisconnected(rt::DisconnectCause cause) {
  // Cleared before the signal, so a listener that reconnects at once starts with no leftovers.
  lastTickFrom_.clear();
  ForgetReceipts();
  Log(std::string("disconnected from the room service: ") + rt::DisconnectCauseName(cause));
  onDisconnected.Emit(cause);
}

void RoomNetwork::OnJoinRandomFailed(rt::NetError code, const std::string& message) {
  onJoinRandomFailed.Emit(code, message);
}

void RoomNetwork::OnCreateRoomFailed(rt::NetError code, const std::string& message) {
  Log("room not created: " + message);
  onCreateRoomFailed.Emit(code, message);
}

void RoomNetwork::OnJoinedRoom() {
  // The silence is measured from the join until another player is heard.
  heardFromPlayersUs_ = session_.Now();
  lastTickFrom_.clear();
  ForgetReceipts();
  serializeClock_ = 0;
  Log("joined room " + session_.room().name + " as player " + std::to_string(session_.localId()));
  onJoinedRoom.Emit();
}

void RoomNetwork::OnPlayerEntered(int playerId) {
  heardFromPlayersUs_ = session_.Now();
  onPlayerEnteredRoom.Emit(playerId);
}

void RoomNetwork::OnPlayerLeft(int playerId) {
  // Were the number kept, a later player under the same id would have its ticks dropped until they
  // passed it.
  lastTickFrom_.erase(playerId);
  onPlayerLeftRoom.Emit(playerId);
}

void RoomNetwork::OnMasterSwitched(int newMasterId) {
  ForgetReceipts();
  onMasterClientSwitched.Emit(newMasterId);
}

void RoomNetwork::OnServerError(const ErrorEvent& e) {
  LogError(std::string("the room server refused ") + MsgTypeName(e.operation) + ": " + e.message);
  // The master creates a room object before the server has answered. A refusal therefore takes the
  // local object away again, found by the first view id it was announced with; id 0 names no
  // object.
  if (e.operation == static_cast<uint8_t>(MsgType::Instantiate) && e.viewId != 0)
    if (rt::NetworkView* v = FindView(static_cast<int>(e.viewId))) v->gameObject().engine().Destroy(v->gameObject());
  onServerError.Emit(static_cast<rt::NetError>(e.code), e.message);
}

}  // namespace net
