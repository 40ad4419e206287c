#pragma once
// The room-service client the game talks to (rt::Network): the session plus the engine side —
// network views by id, remote calls run on the main thread, room objects made and destroyed
// through the engine, the serialization ticks of owned views and the reading of the others'
// state, offline mode, and the embedded server when no server address is set.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/client_session.h"
#include "net/server_config.h"
#include "roomnet/stream_receipts.h"
#include "roomnet/stream_ticks.h"
#ifndef __EMSCRIPTEN__  // a page hosts no room server
#include "net/embedded_server.h"
#include "net/server_process.h"
#endif
#include "platform/network.h"

namespace net {

/// Where the client connects and how patient it is.
struct RoomNetworkSettings {
  std::string serverHost;                  ///< empty: an embedded server on this machine
  uint16_t serverPort = kDefaultPort;      ///< the server's port (also the embedded server's)
  std::string embeddedBind = "127.0.0.1";  ///< the embedded server's address ("0.0.0.0" for a LAN match)
  uint32_t timeoutMs = 10000;              ///< connecting, and silence before "ServerTimeout"
  /// The room server program to start as a child process of its own when no server is set and
  /// none listens ("" runs it on a thread of this process instead).
  std::string serverProgram;
  /// Where that server process writes its log ("" = this process's standard error).
  std::string serverLogFile;
  /// The child server stops once no client has been connected for this long.
  uint32_t serverIdleSeconds = 10;
  bool webSocket = false;  ///< reach serverHost through its WebSocket door
  bool tls = false;        ///< wss://
  std::string tlsCaFile;   ///< authorities to trust for wss:// (empty: the system's)
  /// Makes each connection's transport in place of the doors above (a page's own WebSocket).
  ClientSession::TransportFactory transport;
  /// The client's clock in microseconds (empty: the monotonic clock); tests pass a simulated one.
  std::function<int64_t()> clock;
};

/// Makes the room-service client for Engine::Services::network.
[[nodiscard]] std::unique_ptr<rt::Network> MakeRoomNetwork(RoomNetworkSettings settings = {});

class RoomNetwork : public rt::Network, private SessionListener {
 public:
  explicit RoomNetwork(RoomNetworkSettings settings = {});
  ~RoomNetwork() override;

  void Service(rt::Engine& engine) override;

  [[nodiscard]] bool Connect(const std::string& gameVersion) override;
  void Disconnect() override;
  [[nodiscard]] bool isConnected() const override;
  [[nodiscard]] bool inRoom() const override;
  [[nodiscard]] bool isMasterClient() const override;
  [[nodiscard]] rt::ClientState connectionState() const override;
  [[nodiscard]] bool SetOfflineMode(bool on) override;
  [[nodiscard]] int ping() const override;
  [[nodiscard]] double playersSilentSeconds() const override;
  void SetNetworkSimulation(const rt::NetworkSimulation& s) override;

  [[nodiscard]] bool JoinRandomRoom(const rt::RoomProperties& expected, uint8_t expectedMaxPlayers,
                                    rt::MatchmakingMode mode) override;
  [[nodiscard]] bool CreateRoom(const rt::RoomOptions& options) override;
  [[nodiscard]] const rt::Room* currentRoom() const override;
  [[nodiscard]] int localPlayerId() const override;
  bool SetRoomOpen(bool open) override;
  bool ReportCheat(const std::string& what) override;

  void SendRpc(rt::NetworkView& view, const std::string& method, rt::RpcTarget target, const rt::RpcArgs& args) override;
  void SendTimedRpc(rt::NetworkView& view, const std::string& method, rt::RpcTarget target, const rt::RpcArgs& args,
                    int64_t madeAtMicros) override;
  void SendUnreliableRpc(rt::NetworkView& view, const std::string& method, rt::RpcTarget target,
                         const rt::RpcArgs& args) override;
  [[nodiscard]] int64_t sharedTimeMicros() const override;
  rt::GameObject* InstantiateRoomObject(const std::string& templateName, const rt::Vec3& position,
                                        const rt::Quat& rotation, uint8_t group = 0) override;
  bool Destroy(rt::GameObject& object) override;
  [[nodiscard]] rt::NetworkView* FindView(int viewId) override;
  void AttachView(rt::NetworkView& view) override;
  void DetachView(rt::NetworkView& view) override;

  /// The session underneath (tests and tools).
  [[nodiscard]] ClientSession& session() { return session_; }
#ifndef __EMSCRIPTEN__
  /// The embedded server, when this client started one.
  [[nodiscard]] const EmbeddedServer& embeddedServer() const { return embedded_; }
  /// The child server process, when this client started one.
  [[nodiscard]] ServerProcess& serverProcess() { return serverProcess_; }
#endif
  /// The packing of owned views' state, one stream message a tick (settings and figures).
  [[nodiscard]] StreamTickWriter& streamWriter() { return streamWriter_; }
  /// What the readers say they read of this client's stream (the master's).
  [[nodiscard]] const StreamReceiptBook& streamReceipts() const { return receipts_; }
  /// The next tick this client writes.
  [[nodiscard]] uint32_t nextStreamTick() const { return tick_; }
  /// Round trip in microseconds.
  [[nodiscard]] int64_t rttMicros() const { return session_.rttMicros(); }

 private:
  /// Every remote call comes here: runs it here and/or sends it, reliably or not.
  void SendCall(rt::NetworkView& view, const std::string& method, rt::RpcTarget target, const rt::RpcArgs& args,
                int64_t madeAtMicros, bool reliable);
  // SessionListener
  void OnConnectedToMaster() override;
  void OnJoinedLobby() override;
  void OnFailedToConnect(rt::DisconnectCause cause) override;
  void OnDisconnected(rt::DisconnectCause cause) override;
  void OnJoinRandomFailed(rt::NetError code, const std::string& message) override;
  void OnCreateRoomFailed(rt::NetError code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnPlayerEntered(int playerId) override;
  void OnPlayerLeft(int playerId) override;
  void OnMasterSwitched(int newMasterId) override;
  void OnRpc(const RpcEvent& e) override;
  void OnInstantiate(const InstantiateEvent& e) override;
  void OnDestroy(uint32_t viewId) override;
  void OnStream(const StreamEvent& e) override;
  void OnStreamAck(const StreamAckEvent& e) override;
  void OnServerError(const ErrorEvent& e) override;

  struct Identity {  // ids handed to the views of an object being made
    bool active = false;
    int nextId = 0;
    int assigned = 0;
  };
  rt::GameObject* MakeRoomObject(const std::string& templateName, const Placement& placement, int firstViewId,
                                 int& viewCount);
  /// Writes one tick of the owned views' state; true when it sent any.
  [[nodiscard]] bool WriteStreams();
  /// This interval's tick, now (it then skips its turn).
  void TickEarly();
  /// Reader: tells the master which of its ticks were read, every few ticks read.
  void SendReceipts();
  /// Forgets what was read and written (a new room, a new master).
  void ForgetReceipts();
  [[nodiscard]] bool CheckCall(const std::string& method, const rt::RpcArgs& args) const;
  void Log(const std::string& line) const;
  void LogError(const std::string& line) const;
  /// Starts a room server on this machine when none runs; the port to connect to.
  uint16_t StartLocalServer();
  /// Logs a call that could not go out, once until calls go out again.
  void LogSendFailure(const std::string& line);

  RoomNetworkSettings settings_;
  ClientSession session_;
#ifndef __EMSCRIPTEN__  // a page cannot host a room server (no UDP, no processes)
  EmbeddedServer embedded_;
  ServerProcess serverProcess_;
#endif
  rt::Engine* engine_ = nullptr;
  bool closing_ = false;
  std::string sendFailure_;  // the cause of the calls refused since the last one sent
  std::map<int, rt::Ref<rt::NetworkView>> views_;
  Identity identity_;
  double serializeClock_ = 0;
  double sendClock_ = 0;
  static constexpr int kMostTicksAhead = 3;        // for a call that is due
  static constexpr int kMostTicksAheadToRide = 8;  // for an acknowledgement that would go alone
  bool streaming_ = false;                         // the last tick sent state: the other messages ride with the ticks
  int ticksAhead_ = 0;                             // ticks sent early, ahead of the serialization rate's grid
  double sinceTick_ = 0;
  uint32_t tick_ = 1;
  std::unordered_map<int, uint32_t> lastTickFrom_;
  int64_t heardFromPlayersUs_ = 0;  // the last word from another player of the room
  int64_t lastStreamSentUs_ = 0;    // master: the last tick that went out
  struct ReadTicks {                // reader: the master's ticks read since the last receipt went
    uint32_t latest = 0;
    uint32_t earlier = 0;
    int sinceReceipt = 0;
    int64_t receiptAtUs = 0;
  };
  ReadTicks read_;
  StreamReceiptBook receipts_;  // writer: what the readers read
  StreamTickWriter streamWriter_;

  // Offline mode: a room on this client alone; its notifications come at the next Service.
  bool offlineInRoom_ = false;
  rt::ClientState offlineState_ = rt::ClientState::PeerCreated;
  rt::Room offlineRoom_;
  int nextOfflineViewId_ = rt::kFirstRoomViewId;
  std::vector<std::function<void()>> deferred_;
  rt::ClientState stateAfterOffline_ = rt::ClientState::PeerCreated;
};

}  // namespace net
