#pragma once
// The room relay server: connections with a version, the lobby, random matchmaking and
// room creation, the master client, remote calls, room objects, streamed state and ping. It
// trusts no client: every message is decoded by the bounds-checked reader, a malformed,
// oversized or flooding client is dropped with one log line, forwarded messages carry the
// sender the server saw, and only a room's master client may destroy its objects or close it.
// It reaches its clients through a ServerTransport (ENet unless told otherwise).
// Single-threaded: one thread calls Poll (or Run).
#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/admission.h"
#include "net/close_code.h"
#include "net/log_limiter.h"
#include "net/seat_request_limits.h"
#include "net/server_config.h"
#include "net/server_roles.h"
#include "net/server_room.h"
#include "net/transport.h"

namespace net {

class DoorSet;

class RoomServer : private ServerTransport::Handler {
 public:
  /// The doors clients come through.
  enum Door : uint8_t { kDoorUdp = 0, kDoorWs = 1, kDoorCount = 2 };
  /// What one door counted.
  struct DoorStats {
    uint64_t connections = 0;  ///< connections accepted
    size_t clients = 0;        ///< clients connected now
    uint64_t dropped = 0;      ///< clients dropped for breaking a rule
    uint64_t refused = 0;      ///< connections refused before their handshake completed
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
  };
  /// "udp" or "ws".
  [[nodiscard]] static const char* DoorName(size_t door);

  /// Counters for logs, tests and benchmarks.
  struct Stats {
    uint64_t connections = 0;  ///< connections accepted
    uint64_t dropped = 0;      ///< clients dropped for breaking a rule
    uint64_t roomsCreated = 0;
    uint64_t messagesIn = 0;                    ///< messages decoded
    uint64_t streamForwarded = 0;               ///< stream messages forwarded (per receiver)
    size_t rooms = 0;                           ///< rooms open now
    size_t clients = 0;                         ///< clients connected now
    uint64_t messagesOut = 0;                   ///< messages sent (per receiver)
    uint64_t bytesIn = 0;                       ///< bytes received from the socket
    uint64_t bytesOut = 0;                      ///< bytes sent to the socket
    uint64_t droppedMalformed = 0;              ///< drops: malformed, oversized or out-of-order messages
    uint64_t droppedFlooding = 0;               ///< drops: over the rate limit
    uint64_t droppedSilent = 0;                 ///< drops: no hello, or silent too long
    uint64_t seatsAdmitted = 0;                 ///< game host: seat claims admitted
    uint64_t seatsRefused = 0;                  ///< game host: seat claims refused
    uint64_t droppedSlowReader = 0;             ///< drops: a send queue over its bound
    std::array<DoorStats, kDoorCount> doors{};  ///< the same, door by door
    uint64_t cheatReports = 0;                  ///< clients that saw their room's master claim what it never earned

    /// Adds `o` in (a game server's hosts summed into one page): every field is a count, so
    /// the sum is what it means for several hosts. A new field is added here too.
    Stats& operator+=(const Stats& o) {
      connections += o.connections, dropped += o.dropped, roomsCreated += o.roomsCreated;
      messagesIn += o.messagesIn, streamForwarded += o.streamForwarded, rooms += o.rooms, clients += o.clients;
      messagesOut += o.messagesOut, bytesIn += o.bytesIn, bytesOut += o.bytesOut;
      droppedMalformed += o.droppedMalformed, droppedFlooding += o.droppedFlooding, droppedSilent += o.droppedSilent;
      seatsAdmitted += o.seatsAdmitted, seatsRefused += o.seatsRefused, cheatReports += o.cheatReports;
      droppedSlowReader += o.droppedSlowReader;
      for (size_t i = 0; i < doors.size(); ++i) {
        DoorStats& d = doors[i];
        const DoorStats& e = o.doors[i];
        d.connections += e.connections, d.clients += e.clients, d.dropped += e.dropped, d.refused += e.refused;
        d.bytesIn += e.bytesIn, d.bytesOut += e.bytesOut;
      }
      return *this;
    }
  };

  /// Makes the door the server listens through.
  using TransportFactory = std::function<std::unique_ptr<ServerTransport>()>;

  /// A server listening on ENet, or through what `transport` makes.
  RoomServer(ServerConfig config, ServerLogSink log, TransportFactory transport = nullptr);
  ~RoomServer() override;
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  /// Binds the socket; false (logged) when it cannot.
  [[nodiscard]] bool Start();
  /// The bound port (the real one when the configuration asked for 0).
  [[nodiscard]] uint16_t port() const { return port_; }
  /// The WebSocket door's bound port (0 without one).
  [[nodiscard]] uint16_t wsPort() const { return wsPort_; }
  /// Waits up to `timeoutMs` for traffic, handles everything that came, sends the replies.
  void Poll(uint32_t timeoutMs);
  /// Polls until `stop` becomes true, then shuts down.
  void Run(const std::atomic<bool>& stop);
  /// Tells every client the server is closing and closes the socket.
  void Shutdown();
  /// Closes the socket without telling anybody (as a killed server would).
  void Abandon();
  /// Current counters (call from the polling thread, or after it stopped).
  [[nodiscard]] Stats stats() const;

  /// Role master: random joins and creates go to `matchmaker` (owned by the caller, set before
  /// Start); this server then holds no rooms.
  void SetMatchmaker(Matchmaker* matchmaker) { matchmaker_ = matchmaker; }
  /// Role game: clients enter only with a seat `broker` admits (owned by the caller, set before
  /// Start); there is no matchmaking here.
  void SetSeatBroker(SeatBroker* broker) { broker_ = broker; }
  /// Draining: no new rooms (rooms in play go on).
  void SetDraining(bool on) { draining_ = on; }
  /// Seat claims waiting for the directory's answer.
  [[nodiscard]] size_t pendingClaims() const { return pendingClaims_; }

 private:
  struct Peer;
  void OnPeerConnected(size_t slot) override;
  void OnPeerMessage(size_t slot, uint8_t channel, bool reliable, Bytes message) override;
  void OnPeerClosed(size_t slot, uint32_t code) override;
  void OnPeerDropped(size_t slot, CloseCode code, const std::string& why) override;
  /// Makes the doors the configuration asks for.
  [[nodiscard]] std::unique_ptr<ServerTransport> MakeDoors();
  /// `reliable`: how the message came; an unreliable call is forwarded the same way.
  void Handle(size_t slot, const ClientMessage& m, const uint8_t* raw, size_t rawSize, bool reliable);
  void HandleJoinRandom(size_t slot, const JoinRandom& m);
  void HandleCreate(size_t slot, const CreateRoom& m);
  void HandleRpc(size_t slot, const RpcCall& m, bool reliable);
  void HandleInstantiate(size_t slot, const InstantiateRequest& m);
  void HandleDestroy(size_t slot, const DestroyRequest& m);
  void HandleStream(size_t slot, const StreamData& m, const uint8_t* raw, size_t rawSize);
  void JoinRoom(size_t slot, ServerRoom& room);
  void AnswerFromMaster(size_t slot, const ServerMessage& answer);
  /// False (the client told why) when this join or create is over its connection's or
  /// address's share.
  [[nodiscard]] bool AllowSeatRequest(size_t slot, bool create);
  void StartClaim(size_t slot, const ClaimSeat& claim);
  void CompleteClaims();
  void RefuseSeat(size_t slot, SeatRefusal reason, const std::string& detail);
  /// A draining game host: players waiting in open rooms go back to matchmaking, which places
  /// them on a host that takes rooms (a match in play goes on).
  void HandBackWaitingPlayers();
  /// At the first event of a Poll: a server that was stalled judges its room members at once.
  void JudgeStall();
  [[nodiscard]] RoomRecord Record(const ServerRoom& room) const;
  [[nodiscard]] ServerRoom* FindRoom(const std::string& name) const;
  /// `quiet`: the caller logs the reason itself (a dropped client gets one line).
  void LeaveRoom(size_t slot, bool quiet = false);
  /// `closeIt`: false when the transport closed the connection itself.
  void Drop(size_t slot, const std::string& reason, CloseCode code, bool closeIt = true);
  /// Frees the slot's state (the connection is gone or going).
  void Forget(size_t slot);
  /// Makes room for a new connection among those still owing their hello (oldest goes first).
  void CrowdOutWaitingForHello(size_t newcomer);
  /// False (the call refused) when a member other than the master would hold more than its
  /// share of the room's buffer.
  [[nodiscard]] bool WithinBufferShare(const ServerRoom& room, uint32_t playerId, size_t bytes) const;
  void CheckTimers();
  /// False (the client dropped, with a reason) when more waits for it than it may hold.
  [[nodiscard]] bool WithinSendQueue(size_t slot);
  void HandleStreamAck(size_t slot, const StreamAck& m);
  void HandleCheatReport(size_t slot, const CheatReport& m);
  void SendTo(size_t slot, const ServerMessage& m, uint8_t channel = kChannelReliable, bool reliable = true);
  void SendError(size_t slot, rt::NetError code, MsgType op, uint32_t viewId, std::string message);
  /// Sends `head` then `tail` as one message to several slots.
  void SendToMany(const std::vector<size_t>& slots, uint8_t channel, bool reliable, Bytes head, Bytes tail = {});
  std::vector<size_t> OthersInRoom(const ServerRoom& room, size_t except) const;
  ServerRoom* RoomOf(size_t slot) const;
  std::string NewRoomName();
  std::string Who(size_t slot) const;
  void Log(LogLevel level, const std::string& line) const;
  /// A line that holds a peer's text, counted under the kind its writer names.
  void Log(LogLevel level, std::string_view kind, const std::string& line) const;

  ServerConfig config_;
  ServerLogSink log_;
  TransportFactory makeTransport_;
  std::unique_ptr<ServerTransport> transport_;
  uint16_t port_ = 0;
  uint16_t wsPort_ = 0;
  DoorSet* doors_ = nullptr;                        // the transport, when it is our own set of doors
  std::vector<Peer> peers_;                         // by ENet peer slot
  std::vector<std::unique_ptr<ServerRoom>> rooms_;  // creation order
  uint64_t nextRoomSerial_ = 1;
  uint64_t serialCursor_ = 0;  // serial matching: the last room handed out
  std::mt19937_64 rng_;
  int64_t lastTimerCheckUs_ = 0;
  int64_t lastPollUs_ = 0;    // the end of the last Poll (a long gap: this server was stalled)
  bool trustTraffic_ = true;  // false while reading what waited through a stall
  bool stallJudged_ = false;  // this Poll looked for a stall of its own already
  uint32_t pollWaitMs_ = 0;   // how long this Poll may wait for traffic
  size_t clients_ = 0;
  Stats stats_;
  std::vector<uint8_t> scratch_;
  std::vector<size_t> sendSlots_;
  Matchmaker* matchmaker_ = nullptr;
  SeatBroker* broker_ = nullptr;
  bool draining_ = false;
  size_t pendingClaims_ = 0;
  Admission admission_;
  SeatRequestLimits seatLimits_;
  mutable LogLimiter logLimiter_;
};

}  // namespace net
