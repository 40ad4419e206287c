#pragma once
// The client side of the room service without the engine: the connection (through a
// ClientTransport, ENet unless told otherwise), the protocol,
// the connection states, the room as the server reports it, ping, and the simulated bad
// network. It reports everything through a SessionListener, in arrival order, from Service().
// The engine-facing client (RoomNetwork) and the benchmarks drive it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/clock.h"
#include "net/close_code.h"
#include "net/link_conditioner.h"
#include "net/protocol.h"
#include "net/shared_clock.h"
#include "net/transport.h"

namespace net {

/// What a session reports. Every call comes from inside ClientSession::Service (or Flush).
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  /// Connected; the lobby was not joined.
  virtual void OnConnectedToMaster() {}
  /// Connected and in the lobby.
  virtual void OnJoinedLobby() {}
  /// The connection never came up.
  virtual void OnFailedToConnect(rt::DisconnectCause) {}
  /// An established connection ended.
  virtual void OnDisconnected(rt::DisconnectCause) {}
  /// No room matched a random join.
  virtual void OnJoinRandomFailed(rt::NetError, const std::string&) {}
  /// A room could not be made.
  virtual void OnCreateRoomFailed(rt::NetError, const std::string&) {}
  /// The room is set; the buffered calls and objects follow, then OnJoinedRoom.
  virtual void OnRoomEntered() {}
  /// In the room, with everything buffered delivered.
  virtual void OnJoinedRoom() {}
  /// Another player entered the room.
  virtual void OnPlayerEntered(int /*playerId*/) {}
  /// The player list no longer holds `playerId`.
  virtual void OnPlayerLeft(int /*playerId*/) {}
  /// The master client changed.
  virtual void OnMasterSwitched(int /*newMasterId*/) {}
  /// The master client opened or closed the room.
  virtual void OnRoomOpenChanged(bool /*open*/) {}
  /// A remote call from another player (buffered ones before OnJoinedRoom).
  virtual void OnRpc(const RpcEvent&) {}
  /// A room object to make.
  virtual void OnInstantiate(const InstantiateEvent&) {}
  /// A room object to destroy.
  virtual void OnDestroy(uint32_t /*viewId*/) {}
  /// Streamed state; the entries point into a buffer valid during the call only.
  virtual void OnStream(const StreamEvent&) {}
  /// A reader's receipt for this master client's stream.
  virtual void OnStreamAck(const StreamAckEvent&) {}
  /// The server refused an operation.
  virtual void OnServerError(const ErrorEvent&) {}
  /// The detailed connection state changed (every step, also those that pass within one call).
  virtual void OnStateChanged(rt::ClientState) {}
  /// LeaveRoom finished: the client is out of the room and connected to a master again.
  virtual void OnLeftRoom() {}
};

class ClientSession : private ClientTransport::Handler {
 public:
  /// Where the session's log lines go (stderr when empty).
  using LogFn = std::function<void(std::string_view)>;
  /// Makes the transport for each connection the session opens.
  using TransportFactory = std::function<std::unique_ptr<ClientTransport>()>;

  /// The session's clock: microseconds of a monotonic clock (tests pass a simulated one).
  using ClockFn = std::function<int64_t()>;

  /// A session reporting to `listener`, on `clock` (empty: NowMicros).
  explicit ClientSession(SessionListener& listener, LogFn log = nullptr, ClockFn clock = nullptr);
  /// Closes the connection politely (waits a bounded moment for the goodbye).
  ~ClientSession() override;
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  /// The transport the next connections go through (ENet when never set or set empty).
  void SetTransportFactory(TransportFactory factory) { makeTransport_ = std::move(factory); }
  /// Starts connecting; false when a connection is already up or starting. A failure to resolve
  /// or to set up the socket is reported as OnFailedToConnect at the next Service.
  bool Connect(const std::string& host, uint16_t port, const std::string& appVersion, bool autoJoinLobby,
               uint32_t timeoutMs = 10000);
  /// Leaves the room and closes the connection after sending what is queued; OnDisconnected
  /// (DisconnectByClientLogic) follows at the next Service.
  void Disconnect();
  /// Leaves the room and stays with the service: on a game server the client goes back to the
  /// master it came through (OnLeftRoom, then OnConnectedToMaster or OnJoinedLobby). False
  /// outside a room.
  bool LeaveRoom();
  /// True while the room lives on a game server reached through a master.
  [[nodiscard]] bool onGameServer() const { return leg_ == Leg::Game; }
  /// The game server's "host:port" while on one (empty otherwise).
  [[nodiscard]] std::string gameServer() const {
    return leg_ == Leg::Game ? seat_.host + ":" + std::to_string(seat_.port) : std::string();
  }
  /// Receives, reports, pings; call every frame.
  void Service();
  /// Hands everything queued (and due, under a simulated lag) to the transport and sends it.
  void Flush();
  /// True when a message waits for the next flush and is due to go (a simulated lag holds
  /// messages until they are due).
  /// The transport's keep-alive counts too (ENet's is due after half a second of silence).
  [[nodiscard]] bool hasDueMessages() const { return out_.hasDue(Now()) || transportPingDue(); }
  /// True when a probe or the transport's keep-alive has waited half its ride time for a flush: a caller
  /// that holds its flushes back (its ticks went early) may flush now rather than let it go alone.
  [[nodiscard]] bool keepAliveWaiting() const;
  /// True while a simulated lag, jitter or loss is set.
  [[nodiscard]] bool simulating() const { return simulate_; }
  /// What to send when a datagram arrives that the transport acknowledges at once: `fn` runs
  /// (it may queue messages) and everything due goes out with the acknowledgement, in one
  /// datagram instead of two. Armed for the next Service only; `fn` may be empty.
  void RideNextAcknowledgement(std::function<void()> fn);
  /// Datagrams this connection has sent so far (0 without one).
  [[nodiscard]] uint64_t datagramsSent() const { return transport_ ? transport_->packetsSent() : 0; }
  /// Bytes handed to the transport and not yet on the wire.
  [[nodiscard]] size_t queuedBytes() const { return transport_ ? transport_->queuedBytes() : 0; }
  /// True when the last Service sent what was queued with an acknowledgement.
  [[nodiscard]] bool rodeAcknowledgement() const { return rode_; }
  /// Waits (bounded) until closed connections have said goodbye.
  void FinishClosing() { ServiceClosing(true); }

  /// The session's clock now, in microseconds.
  [[nodiscard]] int64_t Now() const { return now_(); }
  /// The detailed connection state.
  [[nodiscard]] rt::ClientState state() const { return state_; }
  /// Connected to the service (not connecting, not closing).
  [[nodiscard]] bool connected() const;
  /// Inside a room.
  [[nodiscard]] bool inRoom() const { return state_ == rt::ClientState::Joined; }
  /// The room as the server last reported it (empty outside a room).
  [[nodiscard]] const rt::Room& room() const { return room_; }
  /// This client's player id in the room (0 outside).
  [[nodiscard]] int localId() const { return inRoom() ? static_cast<int>(localId_) : 0; }
  /// True on the room's master client.
  [[nodiscard]] bool isMaster() const { return inRoom() && room_.masterClientId == static_cast<int>(localId_); }
  /// Round trip in whole milliseconds (average of the last few samples).
  [[nodiscard]] int pingMs() const;
  /// Round trip in microseconds (same average).
  [[nodiscard]] int64_t rttMicros() const;
  /// The server's clock as this client estimates it (the local clock until a sample came).
  [[nodiscard]] int64_t sharedTimeMicros() const { return clock_.ServerTimeAt(Now()); }
  /// True once the server's clock has been sampled.
  [[nodiscard]] bool sharedClockValid() const { return clock_.valid(); }
  /// The first view id the next room object would get.
  [[nodiscard]] uint32_t nextViewId() const { return nextViewId_; }
  /// Takes `count` view ids for a new room object.
  [[nodiscard]] uint32_t ReserveViewIds(uint8_t count);
  /// Simulated lag, jitter and loss on this client's traffic.
  void SetSimulation(const rt::NetworkSimulation& s);

  // Operations; each returns false when not allowed in the current state.
  /// Asks for a random room (connected, not in a room).
  bool JoinRandom(const JoinRandom& request);
  /// Asks for a new room (connected, not in a room).
  bool CreateRoom(const CreateRoom& request);
  /// Master client: opens or closes the room (at once locally).
  bool SetRoomOpen(bool open);
  /// Tells the server the room's master claimed `what` it never earned (see CheatReport).
  bool ReportCheat(const std::string& what);
  /// A remote call (in a room); an unreliable one may be lost.
  bool SendRpc(const RpcCall& call, bool reliable = true);
  /// A room object this master client made.
  bool SendInstantiate(const InstantiateRequest& request);
  /// A room object this master client destroyed.
  bool SendDestroy(uint32_t viewId);
  /// Which of the master's stream ticks this reader read (with the next flush).
  bool SendStreamAck(const StreamAck& ack);
  /// One packet of streamed state (entries made with AppendStreamEntry).
  bool SendStream(uint32_t tick, const std::vector<uint8_t>& entries);

 private:
  enum class Deferred { ResolveFailed, SocketFailed, LocalDisconnect, LeftRoom };
  enum class Leg { Master, Game };  // which server the current connection goes to

  /// Encodes and holds `m` for sending; false (logged) when it is outside the protocol's limits.
  /// A probe-channel message goes at once unless `withFlush`.
  bool Queue(const ClientMessage& m, uint8_t channel, bool reliable, bool withFlush = false);
  void PumpTransport();
  void ProcessIncoming();
  void HandleMessage(const ServerMessage& m);
  void ApplyInRoom(const ServerMessage& m);
  void EndConnection(rt::DisconnectCause cause);
  [[nodiscard]] rt::DisconnectCause CauseFor(uint32_t closeCode) const;
  void ResetConnectionState();
  void SetState(rt::ClientState s);
  /// Opens the transport to host:port; failures are reported at the next Service.
  void OpenTransport(const std::string& host, uint16_t port);
  void GoToGameServer(const SeatReserved& seat);
  void CloseTransport(bool polite);
  void ServiceClosing(bool wait);
  void ProtocolFailure(const std::string& what);
  /// Queues the round-trip and clock probes, stamped now.
  void QueuePings(int64_t now);
  /// Hands the probes that are due to the transport; true when any was.
  bool ReleasePings(int64_t now);
  /// True when the transport's keep-alive is due: the server has been silent for a while and
  /// nothing reliable is in flight to notice it by.
  [[nodiscard]] bool transportPingDue() const;
  /// Queues the transport's keep-alive when due, so that it goes in the datagram being sent.
  void PingTransportIfDue();
  /// Hands everything due to the transport (without sending); true when anything was.
  bool ReleaseDue(int64_t now);
  /// Hands one held message to the transport.
  bool Hand(const HeldPacket& p);
  void OnTransportConnected() override;
  void OnTransportMessage(uint8_t channel, bool reliable, Bytes message) override;
  void OnTransportClosed(uint32_t code) override;
  /// See RideNextAcknowledgement.
  [[nodiscard]] bool wantsAcknowledging() const override { return rideArmed_ && inRoom(); }
  void OnAcknowledging() override;
  void Log(const std::string& line) const;

  SessionListener& listener_;
  LogFn log_;
  ClockFn now_;
  TransportFactory makeTransport_;
  std::unique_ptr<ClientTransport> transport_;
  std::vector<std::unique_ptr<ClientTransport>> closing_;  // saying goodbye
  std::vector<std::unique_ptr<ClientTransport>> retired_;  // closed while reporting: freed after
  bool pumping_ = false;                                   // inside transport_->Service
  int64_t pumpNowUs_ = 0;                                  // when that Service began: what it reports arrived then
  rt::ClientState state_ = rt::ClientState::PeerCreated;
  rt::ClientState stateBeforeJoin_ = rt::ClientState::ConnectedToMaster;
  bool welcomed_ = false;
  bool autoJoinLobby_ = false;
  std::string appVersion_;
  uint8_t refusedCause_ = 0;
  std::string masterHost_;  // where the client came in, and goes back to after leaving a room
  uint16_t masterPort_ = 0;
  uint32_t timeoutMs_ = 10000;
  Leg leg_ = Leg::Master;
  SeatReserved seat_;               // the reservation being claimed on the game server
  bool returningToMaster_ = false;  // LeaveRoom left a game server: the next welcome is the way back
  std::vector<Deferred> deferred_;  // reported at the next Service
  uint64_t generation_ = 0;         // bumped when a connection ends: stale work is dropped

  rt::Room room_;
  uint32_t localId_ = 0;
  uint32_t nextViewId_ = rt::kFirstRoomViewId;
  bool collectingJoin_ = false;
  JoinBegin pendingJoin_;
  std::vector<ServerMessage> joinBacklog_;

  bool simulate_ = false;
  LinkConditioner out_;      // reliable and stream traffic, released by Flush
  LinkConditioner outPing_;  // pings, released every Service so the cadence does not skew them
  LinkConditioner in_;       // everything received
  std::vector<uint8_t> scratch_;

  int64_t lastServiceUs_ = 0;  // when Service last ran (a long gap: this device was stalled)
  int64_t lastPingUs_ = 0;
  int64_t pingDueSinceUs_ = 0;     // a ping due, waiting for the next flush (0: none)
  int64_t unansweredSinceUs_ = 0;  // the first ping sent since the server last sent anything (0: none)
  uint32_t silenceLimitMs_ = 10000;
  int64_t rttSamples_[4] = {0, 0, 0, 0};
  int rttCount_ = 0;
  int rttNext_ = 0;
  SharedClockEstimate clock_;

  bool rideArmed_ = false;
  bool rode_ = false;
  std::function<void()> ride_;
};

}  // namespace net
