#pragma once
// The room-based multiplayer service as the game sees it: connection with a version string,
// random matchmaking by room properties, rooms with a master client and a player list, network
// views with remote calls by method name, room objects and streamed object state, ping.
//
// The base class `Network` is an inert client that never connects (the engine uses it when no
// service is configured). The room-service client (src/roomnet) overrides it. Everything the client
// reports (notifications, remote calls, stream callbacks) runs on the main thread, inside
// Service(), which the engine calls once per frame before the input phase.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine.h"
#include "platform/network_types.h"

namespace rt {

class Network;
class NetworkView;

// ---------------------------------------------------------------------------------------------
// Remote calls

/// Who sent a remote call, and through which view it arrived.
struct RpcInfo {
  int senderId = 0;             ///< the sending player's id (the local id for a local run)
  NetworkView* view = nullptr;  ///< the receiving view
  int64_t madeAtMicros = 0;     ///< a timed call: when it was made, on the room's shared clock (0: untimed)
};

/// A receiver of a remote call.
using RpcHandler = std::function<void(const RpcArgs& args, const RpcInfo& info)>;

// ---------------------------------------------------------------------------------------------
// Streamed state

/// The typed values of one view's state in one serialization tick. Writing on the client that
/// owns the view, reading on the others. A read past the end (or of a value that is not a
/// finite number) yields zero / identity / false and marks the stream as failed.
class Stream {
 public:
  /// A writing stream appending to `out`.
  static Stream Writer(std::vector<uint8_t>& out) { return Stream(&out, nullptr, 0); }
  /// A reading stream over `size` bytes at `data`.
  static Stream Reader(const uint8_t* data, size_t size) { return Stream(nullptr, data, size); }

  /// True on the owner's side.
  [[nodiscard]] bool IsWriting() const { return out_ != nullptr; }
  /// True on the other clients' side.
  [[nodiscard]] bool IsReading() const { return out_ == nullptr; }

  /// Appends a vector of three floats.
  void SendNext(const Vec3& v) {
    PutFloat(v.x);
    PutFloat(v.y);
    PutFloat(v.z);
  }
  /// Appends a rotation as four floats x, y, z, w.
  void SendNext(const Quat& q) {
    PutFloat(q.x);
    PutFloat(q.y);
    PutFloat(q.z);
    PutFloat(q.w);
  }
  /// Appends a bool.
  void SendNext(bool b) {
    if (out_) out_->push_back(b ? 1 : 0);
  }

  /// Takes the next vector of three floats.
  [[nodiscard]] Vec3 ReceiveVec3() {
    float x = 0, y = 0, z = 0;
    if (!GetFloats({&x, &y, &z})) return Vec3(0.0f);
    return Vec3(x, y, z);
  }
  /// Takes the next rotation (x, y, z, w on the wire).
  [[nodiscard]] Quat ReceiveQuat() {
    float x = 0, y = 0, z = 0, w = 1;
    if (!GetFloats({&x, &y, &z, &w})) return Quat(1, 0, 0, 0);
    return Quat(w, x, y, z);
  }
  /// Takes the next bool.
  [[nodiscard]] bool ReceiveBool() {
    if (out_ || failed_ || pos_ + 1 > size_ || data_[pos_] > 1) {
      failed_ = true;
      return false;
    }
    return data_[pos_++] == 1;
  }

  /// Writes `v` when writing, reads into it when reading.
  void Serialize(Vec3& v) {
    if (IsWriting()) SendNext(v);
    else v = ReceiveVec3();
  }
  /// Writes `q` when writing, reads into it when reading.
  void Serialize(Quat& q) {
    if (IsWriting()) SendNext(q);
    else q = ReceiveQuat();
  }
  /// Writes `b` when writing, reads into it when reading.
  void Serialize(bool& b) {
    if (IsWriting()) SendNext(b);
    else b = ReceiveBool();
  }

  /// Appends bytes a component encoded itself (a compact block).
  void SendBytes(const uint8_t* data, size_t size) {
    if (out_ && size) out_->insert(out_->end(), data, data + size);
  }
  /// Takes every byte left (reading): a block as its component encoded it.
  [[nodiscard]] std::pair<const uint8_t*, size_t> ReceiveRest() {
    if (out_ || failed_) return {nullptr, 0};
    const std::pair<const uint8_t*, size_t> rest{data_ + pos_, size_ - pos_};
    pos_ = size_;
    return rest;
  }

  /// False once a read failed.
  [[nodiscard]] bool ok() const { return !failed_; }
  /// Bytes not read yet (reading).
  [[nodiscard]] size_t remaining() const { return size_ - pos_; }

 private:
  Stream(std::vector<uint8_t>* out, const uint8_t* data, size_t size) : out_(out), data_(data), size_(size) {}
  void PutFloat(float f) {
    if (!out_) return;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) out_->push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  // All or nothing: a short or non-finite value leaves the outputs untouched.
  bool GetFloats(std::initializer_list<float*> fs) {
    if (out_ || failed_ || pos_ + 4 * fs.size() > size_) {
      failed_ = true;
      return false;
    }
    float got[4] = {};
    size_t k = 0;
    for (; k < fs.size() && k < 4; ++k) {
      uint32_t u = 0;
      for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data_[pos_ + 4 * k + i]) << (8 * i);
      if ((u & 0x7f800000u) == 0x7f800000u) {
        failed_ = true;
        return false;
      }  // NaN or infinity
      std::memcpy(&got[k], &u, 4);
    }
    k = 0;
    for (float* f : fs) *f = got[k++];
    pos_ += 4 * fs.size();
    return true;
  }

  std::vector<uint8_t>* out_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};

/// What the writer knows of a tick it sent: whether every reader read it.
enum class StreamDelivery : uint8_t {
  Untracked,  ///< some reader does not say what it read
  InFlight,   ///< not known yet
  Read,       ///< every reader read it
  Lost,       ///< some reader never will
};

/// The readers' receipts for the ticks this client wrote.
class StreamReceipts {
 public:
  virtual ~StreamReceipts() = default;
  /// True when every reader has lately said what it read.
  [[nodiscard]] virtual bool tracking() const = 0;
  /// Changes whenever the readers change: what an earlier set read says nothing of the new one.
  [[nodiscard]] virtual uint32_t generation() const = 0;
  [[nodiscard]] virtual StreamDelivery DeliveryOf(uint32_t tick) const = 0;
};

/// What a stream callback is told about the tick.
struct StreamInfo {
  NetworkView* view = nullptr;               ///< the view whose state this is
  int senderId = 0;                          ///< the writing player's id (the local id when writing)
  uint32_t tick = 0;                         ///< writing: the tick being written (0: not counted)
  const StreamReceipts* receipts = nullptr;  ///< writing: what the readers read (none: untracked)
};

/// A component whose state a network view streams.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  /// Writing: append this component's values; reading: take them in the same order.
  virtual void OnSerializeView(Stream& stream, const StreamInfo& info) = 0;
  /// After writing a tick: how urgently the block should go out when the tick's datagram
  /// cannot carry every view's (the views with the most urgent blocks go first).
  [[nodiscard]] virtual float StreamUrgency() const { return 1.0f; }
  /// After writing a tick: whether the block went out this tick or was left for a later one.
  virtual void OnStreamSent(bool /*sent*/) {}
};

// ---------------------------------------------------------------------------------------------
// Notifications

/// Keeps one listener subscribed; unsubscribes when destroyed or reset. Keep it as a member of
/// the component that listens, so a destroyed component is never called.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<std::function<void(uint64_t)>> remover, uint64_t id)
      : remover_(std::move(remover)), id_(id) {}
  Subscription(Subscription&& o) noexcept : remover_(std::move(o.remover_)), id_(std::exchange(o.id_, 0)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      remover_ = std::move(o.remover_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }
  /// Unsubscribes now.
  void Reset() {
    if (id_ != 0)
      if (auto r = remover_.lock()) (*r)(id_);
    id_ = 0;
  }
  /// True while subscribed.
  [[nodiscard]] bool active() const { return id_ != 0 && !remover_.expired(); }

 private:
  std::weak_ptr<std::function<void(uint64_t)>> remover_;
  uint64_t id_ = 0;
};

/// A notification with several listeners, called in subscription order. Listeners may
/// subscribe or unsubscribe while it is being emitted.
template <class... A>
class Signal {
 public:
  Signal() : state_(std::make_shared<State>()) {
    remover_ = std::make_shared<std::function<void(uint64_t)>>([s = std::weak_ptr<State>(state_)](uint64_t id) {
      if (auto st = s.lock())
        for (auto& l : st->listeners)
          if (l.id == id) l.fn = nullptr;
    });
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  /// Adds a listener; it stays until the returned subscription goes away.
  [[nodiscard]] Subscription Subscribe(std::function<void(A...)> fn) {
    const uint64_t id = ++state_->nextId;
    state_->listeners.push_back({id, std::make_shared<std::function<void(A...)>>(std::move(fn))});
    return Subscription(remover_, id);
  }
  /// Calls every listener (those added during the call are not called this time).
  void Emit(A... args) {
    const std::shared_ptr<State> st = state_;
    ++st->emitting;
    const size_t n = st->listeners.size();
    for (size_t i = 0; i < n && i < st->listeners.size(); ++i) {
      auto fn = st->listeners[i].fn;  // keeps the function alive while it runs
      if (fn && *fn) (*fn)(args...);
    }
    if (--st->emitting == 0) std::erase_if(st->listeners, [](const Listener& l) { return !l.fn; });
  }
  /// Number of live listeners.
  [[nodiscard]] size_t listenerCount() const {
    return static_cast<size_t>(std::count_if(state_->listeners.begin(), state_->listeners.end(),
                                             [](const Listener& l) { return l.fn != nullptr; }));
  }

 private:
  struct Listener {
    uint64_t id;
    std::shared_ptr<std::function<void(A...)>> fn;
  };
  struct State {
    uint64_t nextId = 0;
    int emitting = 0;  // listeners are compacted only outside an emit
    std::vector<Listener> listeners;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<std::function<void(uint64_t)>> remover_;
};

// ---------------------------------------------------------------------------------------------
// Network views

/// Per-object replication: a view id, ownership, remote calls by method name and the ordered
/// list of streamed components.
class NetworkView : public Component {
 public:
  /// The view id (0 until the scene or the room gives one).
  [[nodiscard]] int viewId() const { return viewId_; }
  /// Gives a scene view its fixed id (1..kMaxSceneViewId), the same on every client.
  void SetViewId(int id);
  /// True for an object created by the room (owned by the room, kept for later joiners).
  [[nodiscard]] bool isRoomObject() const { return roomObject_; }
  /// True for a view placed by the scene.
  [[nodiscard]] bool isSceneView() const { return !roomObject_ && viewId_ > 0 && viewId_ <= kMaxSceneViewId; }
  /// Owning player id; 0 for the room (room objects and scene views, mine on the master client).
  [[nodiscard]] int ownerId() const { return ownerId_; }
  /// True when this client controls the view (for room-owned views: on the master client only).
  [[nodiscard]] bool isMine() const;

  /// Adds a streamed component, after those added before (its block follows theirs).
  template <class T>
  void AddObserved(T& component) {
    static_assert(std::is_base_of_v<Component, T> && std::is_base_of_v<StreamObserver, T>,
                  "an observed component is a Component and a StreamObserver");
    observed_.push_back({Ref<Component>(static_cast<Component*>(&component)), static_cast<StreamObserver*>(&component)});
  }
  /// The streamed components still alive, in order.
  [[nodiscard]] std::vector<StreamObserver*> observed() const {
    std::vector<StreamObserver*> out;
    for (const auto& o : observed_)
      if (o.owner) out.push_back(o.observer);
    return out;
  }

  /// Registers a receiver for remote calls named `method` (several may share a name; they run
  /// in registration order). Register from a component of this object: it lives as long.
  void RegisterRpc(const std::string& method, RpcHandler handler) {
    handlers_.push_back({method, std::make_shared<RpcHandler>(std::move(handler))});
  }
  /// Removes every receiver of `method`.
  void UnregisterRpc(const std::string& method) {
    std::erase_if(handlers_, [&](const HandlerEntry& h) { return h.method == method; });
  }
  /// Sends a remote call through this view (see RpcTarget for who runs it).
  void Rpc(const std::string& method, RpcTarget target, const RpcArgs& args = {});
  /// The same, stamped with the moment it was made on the room's shared clock (see
  /// Network::sharedTimeMicros); receivers read it in RpcInfo::madeAtMicros.
  void RpcAt(const std::string& method, RpcTarget target, const RpcArgs& args, int64_t madeAtMicros);
  /// The same as Rpc for a call that the next one supersedes (a drag target sent every physics
  /// step): it may be lost, it never runs before the calls this client sent before it, and it
  /// costs the receivers no acknowledgement. Buffered calls are always delivered.
  void RpcUnreliable(const std::string& method, RpcTarget target, const RpcArgs& args = {});
  /// Runs the receivers of `method` here; false when there is none.
  bool InvokeRpc(const std::string& method, const RpcArgs& args, const RpcInfo& info) {
    bool any = false;
    const std::vector<HandlerEntry> copy = handlers_;  // a receiver may register more
    for (const auto& h : copy)
      if (h.method == method && h.fn && *h.fn) {
        any = true;
        (*h.fn)(args, info);
      }
    return any;
  }

  // Defined in the engine with the rest of the runtime's classes (this one's vtable with them).
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Network;
  struct Observed {
    Ref<Component> owner;
    StreamObserver* observer;
  };
  struct HandlerEntry {
    std::string method;
    std::shared_ptr<RpcHandler> fn;
  };
  int viewId_ = 0;
  int ownerId_ = 0;
  bool roomObject_ = false;
  bool attached_ = false;
  std::vector<Observed> observed_;
  std::vector<HandlerEntry> handlers_;
};

// ---------------------------------------------------------------------------------------------
// The client

/// The networking client. This base class is inert: it never connects, is never in a room and
/// reports "PeerCreated" and a ping of 0; operations do nothing and return false / nullptr.
class Network {
 public:
  virtual ~Network() = default;

  /// Called by the engine once per frame before the input phase: delivers notifications,
  /// remote calls and streamed state on the main thread, and sends what is due.
  virtual void Service(Engine& /*engine*/) {}

  // --- connection ---
  /// Connects to the room service with the game's version string (clients of different
  /// versions never meet); false when a connection is already running or cannot start.
  [[nodiscard]] virtual bool Connect(const std::string& /*gameVersion*/) { return false; }
  /// Leaves the room and closes the connection (nothing happens when not connected).
  virtual void Disconnect() {}
  /// Whether the client joins the lobby by itself once connected (then "joined lobby" is
  /// reported instead of "connected to master").
  virtual void SetAutoJoinLobby(bool on) { autoJoinLobby_ = on; }
  /// See SetAutoJoinLobby.
  [[nodiscard]] bool autoJoinLobby() const { return autoJoinLobby_; }
  /// True while connected to the service (from "connected to master" to leaving), or in
  /// offline mode.
  [[nodiscard]] virtual bool isConnected() const { return false; }
  /// True inside a room.
  [[nodiscard]] virtual bool inRoom() const { return false; }
  /// True on the room's master client (always in offline mode).
  [[nodiscard]] virtual bool isMasterClient() const { return false; }
  /// The detailed connection state.
  [[nodiscard]] virtual ClientState connectionState() const { return ClientState::PeerCreated; }
  /// The detailed connection state's name, e.g. "Joined".
  [[nodiscard]] std::string connectionStateName() const { return ClientStateName(connectionState()); }
  /// Offline mode: no connection; rooms, calls and room objects work on this client alone.
  /// Refused (false) while connected.
  [[nodiscard]] virtual bool SetOfflineMode(bool on) {
    offlineMode_ = on;
    return true;
  }
  /// See SetOfflineMode.
  [[nodiscard]] bool offlineMode() const { return offlineMode_; }
  /// Round-trip time to the service in whole milliseconds, from the client's own timestamps.
  [[nodiscard]] virtual int ping() const { return 0; }
  /// Seconds since this client last heard from another player of its room (state, receipts,
  /// calls); 0 outside a room or alone in it. A started match hears its peer several times a
  /// second, so a long silence means the peer or this device is cut off.
  [[nodiscard]] virtual double playersSilentSeconds() const { return 0; }
  /// The clock every device of a room shares (the service's), in microseconds, as this client
  /// estimates it; never 0. The inert client uses the local steady clock.
  [[nodiscard]] virtual int64_t sharedTimeMicros() const;
  /// Outgoing messages are flushed this many times per second (at most once per Service).
  void SetSendRate(int perSecond) { sendRate_ = std::max(1, perSecond); }
  /// See SetSendRate.
  [[nodiscard]] int sendRate() const { return sendRate_; }
  /// Owned views' streams are written this many times per second.
  void SetSerializationRate(int perSecond) { serializationRate_ = std::max(1, perSecond); }
  /// See SetSerializationRate.
  [[nodiscard]] int serializationRate() const { return serializationRate_; }
  /// Simulates lag, jitter and loss on this client's own traffic.
  virtual void SetNetworkSimulation(const NetworkSimulation& s) { simulation_ = s; }
  /// See SetNetworkSimulation.
  [[nodiscard]] const NetworkSimulation& networkSimulation() const { return simulation_; }

  // --- matchmaking and the room ---
  /// Joins a random open, visible, non-full room of this game version whose lobby-listed
  /// properties equal every expected one and whose maximum is `expectedMaxPlayers` (0: any).
  /// Reports "joined room" or "join random failed".
  [[nodiscard]] virtual bool JoinRandomRoom(const RoomProperties& /*expected*/, uint8_t /*expectedMaxPlayers*/,
                                            MatchmakingMode /*mode*/) {
    return false;
  }
  /// Creates a room named by the server and joins it as its master client. Reports "joined
  /// room" or "create room failed".
  [[nodiscard]] virtual bool CreateRoom(const RoomOptions& /*options*/) { return false; }
  /// The current room, or nullptr outside a room.
  [[nodiscard]] virtual const Room* currentRoom() const { return nullptr; }
  /// This client's player id in the room (0 outside a room).
  [[nodiscard]] virtual int localPlayerId() const { return 0; }
  /// Opens or closes the room to new players (master client only).
  virtual bool SetRoomOpen(bool /*open*/) { return false; }
  /// Tells the room service the room's master claimed `what` (a short name, e.g. "score") this
  /// client never saw earned; false when there is nobody to tell.
  virtual bool ReportCheat(const std::string& /*what*/) { return false; }

  // --- views, remote calls, room objects ---
  /// Sends a remote call through `view` (NetworkView::Rpc comes here).
  virtual void SendRpc(NetworkView& /*view*/, const std::string& /*method*/, RpcTarget /*target*/,
                       const RpcArgs& /*args*/) {}
  /// Sends a remote call stamped with a shared-clock time (NetworkView::RpcAt comes here); a
  /// client without a shared clock sends it untimed.
  virtual void SendTimedRpc(NetworkView& view, const std::string& method, RpcTarget target, const RpcArgs& args,
                            int64_t /*madeAtMicros*/) {
    SendRpc(view, method, target, args);
  }
  /// Sends a remote call that may be lost (NetworkView::RpcUnreliable comes here); a client
  /// without such a delivery sends it as any other.
  virtual void SendUnreliableRpc(NetworkView& view, const std::string& method, RpcTarget target, const RpcArgs& args) {
    SendRpc(view, method, target, args);
  }
  /// Master client: creates a copy of the named template for every client of the room, owned
  /// by the room and kept for later joiners; returns the local copy (nullptr when refused).
  virtual GameObject* InstantiateRoomObject(const std::string& /*templateName*/, const Vec3& /*position*/,
                                            const Quat& /*rotation*/, uint8_t /*group*/ = 0) {
    return nullptr;
  }
  /// Master client: destroys a room object on every client (a second request does nothing).
  virtual bool Destroy(GameObject& /*object*/) { return false; }
  /// The live view with this id, or nullptr.
  [[nodiscard]] virtual NetworkView* FindView(int /*viewId*/) { return nullptr; }
  /// A view woke up / changed its id (NetworkView calls this).
  virtual void AttachView(NetworkView& /*view*/) {}
  /// A view is going away (NetworkView calls this).
  virtual void DetachView(NetworkView& /*view*/) {}

  // --- notifications (all on the main thread, inside Service) ---
  Signal<> onConnectedToMaster;                             ///< connected; lobby not joined
  Signal<> onJoinedLobby;                                   ///< connected and in the lobby
  Signal<DisconnectCause> onFailedToConnect;                ///< the connection never came up
  Signal<NetError, const std::string&> onJoinRandomFailed;  ///< no room to join
  Signal<NetError, const std::string&> onCreateRoomFailed;  ///< the room was not made
  Signal<> onJoinedRoom;                               ///< in a room; buffered calls and room objects already delivered
  Signal<int> onPlayerEnteredRoom;                     ///< a player (id) joined the room
  Signal<int> onPlayerLeftRoom;                        ///< a player (id) left; the list no longer holds it
  Signal<int> onMasterClientSwitched;                  ///< the new master client's id
  Signal<DisconnectCause> onDisconnected;              ///< an established connection ended
  Signal<NetError, const std::string&> onServerError;  ///< the service refused an operation

 protected:
  /// Gives a view its room-assigned identity (for implementations).
  static void SetViewIdentity(NetworkView& v, int viewId, bool roomObject, int ownerId) {
    v.viewId_ = viewId;
    v.roomObject_ = roomObject;
    v.ownerId_ = ownerId;
  }
  /// True once the view told the network it is alive.
  static bool ViewAttached(const NetworkView& v) { return v.attached_; }

 private:
  friend class NetworkView;
  bool autoJoinLobby_ = true;
  bool offlineMode_ = false;
  int sendRate_ = 30;
  int serializationRate_ = 10;
  NetworkSimulation simulation_;
};

}  // namespace rt
