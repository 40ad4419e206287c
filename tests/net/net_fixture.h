#pragma once
// Real clients against a real room server on loopback: an embedded server on a free port with
// short timeouts, "devices" (a headless engine with the room-service client), a raw ENet peer
// for misbehaving on purpose, and bounded waits that step every device.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "net/embedded_server.h"
#include "net/protocol.h"
#include "roomnet/room_network.h"
#include "platform/network.h"
#include "support/engine_fixture.h"

namespace nettest {

/// Server limits short enough for tests.
inline net::ServerConfig TestServerConfig() {
  net::ServerConfig c;
  c.bindAddress = "127.0.0.1";
  c.port = 0;                        // any free port: tests run in parallel
  c.logLevel = net::LogLevel::Info;  // kept in memory for the tests to read
  c.limits.peerTimeoutMs = 1500;
  return c;
}

/// An embedded server on a free loopback port.
class TestServer {
 public:
  explicit TestServer(net::ServerConfig config = TestServerConfig()) {
    started_ = server_.Start(std::move(config), [this](net::LogLevel, std::string_view line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.emplace_back(line);
    });
  }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] uint16_t port() const { return server_.port(); }
  [[nodiscard]] net::EmbeddedServer& server() { return server_; }
  /// Log lines so far (copied under the lock).
  [[nodiscard]] std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
  }

 private:
  std::mutex logMutex_;
  std::vector<std::string> log_;
  bool started_ = false;
  net::EmbeddedServer server_;  // last: stopped (and done logging) before the log goes
};

/// One client: a headless engine whose network is the room-service client, and every
/// notification it got, in order, as text ("joined", "left 2", ...).
class Device {
 public:
  explicit Device(uint16_t port, uint32_t timeoutMs = 1500) : fixture_(MakeServices(port, timeoutMs)) {
    net_ = static_cast<net::RoomNetwork*>(&fixture_.engine().network());
    net_->SetSendRate(1000);  // flush every frame: tests wait on arrival, not on the cadence
    auto& n = *net_;
    subs_.push_back(n.onConnectedToMaster.Subscribe([this] { events.push_back("connected"); }));
    subs_.push_back(n.onJoinedLobby.Subscribe([this] { events.push_back("lobby"); }));
    subs_.push_back(n.onFailedToConnect.Subscribe(
        [this](rt::DisconnectCause c) { events.push_back(std::string("failed ") + rt::DisconnectCauseName(c)); }));
    subs_.push_back(
        n.onJoinRandomFailed.Subscribe([this](rt::NetError, const std::string&) { events.push_back("random failed"); }));
    subs_.push_back(
        n.onCreateRoomFailed.Subscribe([this](rt::NetError, const std::string&) { events.push_back("create failed"); }));
    subs_.push_back(n.onJoinedRoom.Subscribe([this] { events.push_back("joined"); }));
    subs_.push_back(
        n.onPlayerEnteredRoom.Subscribe([this](int id) { events.push_back("entered " + std::to_string(id)); }));
    subs_.push_back(n.onPlayerLeftRoom.Subscribe([this](int id) { events.push_back("left " + std::to_string(id)); }));
    subs_.push_back(
        n.onMasterClientSwitched.Subscribe([this](int id) { events.push_back("master " + std::to_string(id)); }));
    subs_.push_back(n.onDisconnected.Subscribe([this](rt::DisconnectCause c) {
      events.push_back(std::string("disconnected ") + rt::DisconnectCauseName(c));
    }));
    subs_.push_back(n.onServerError.Subscribe([this](rt::NetError c, const std::string&) {
      events.push_back("error " + std::to_string(static_cast<int>(c)));
    }));
  }

  [[nodiscard]] rt::Engine& engine() { return fixture_.engine(); }
  [[nodiscard]] net::RoomNetwork& net() { return *net_; }
  /// True when `e` was notified.
  [[nodiscard]] bool Got(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  /// True when some event starts with `prefix`.
  [[nodiscard]] bool GotPrefix(const std::string& prefix) const {
    return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  }

  /// Keeps a subscription as long as the device.
  void Keep(rt::Subscription s) { subs_.push_back(std::move(s)); }

  std::vector<std::string> events;

 private:
  static rt::Engine::Services MakeServices(uint16_t port, uint32_t timeoutMs) {
    rt::Engine::Services s;
    net::RoomNetworkSettings settings;
    settings.serverHost = "127.0.0.1";
    settings.serverPort = port;
    settings.timeoutMs = timeoutMs;
    s.network = net::MakeRoomNetwork(settings);
    return s;
  }
  rt::testing::EngineFixture fixture_;
  net::RoomNetwork* net_ = nullptr;
  std::vector<rt::Subscription> subs_;
};

/// Steps every device one frame at a time (1 ms of real time apart) until `done` holds or
/// `seconds` of real time passed; true when it held.
inline bool PumpUntil(std::initializer_list<Device*> devices, const std::function<bool()>& done, double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return done();
    for (Device* d : devices) d->engine().Step(rt::testing::EngineFixture::kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

/// Steps the devices for `seconds` of real time.
inline void PumpFor(std::initializer_list<Device*> devices, double seconds) {
  PumpUntil(
      devices, [] { return false; }, seconds);
}

/// Text of a call as the recording receivers write it: "Method from 2: 1,2.5,true".
inline std::string CallText(const std::string& method, const rt::RpcArgs& args, const rt::RpcInfo& info) {
  std::string s = method + " from " + std::to_string(info.senderId) + ":";
  for (size_t i = 0; i < args.size(); ++i) {
    s += i ? "," : " ";
    if (auto v = rt::ArgInt(args, i)) s += std::to_string(*v);
    else if (auto f = rt::ArgFloat(args, i)) s += std::to_string(*f);
    else s += *rt::ArgBool(args, i) ? "true" : "false";
  }
  return s;
}

/// A scene object with a view of fixed id whose receivers record every call of `methods` into
/// the device's events as "call " + CallText.
inline rt::NetworkView& MakeSceneView(Device& d, int viewId, const std::vector<std::string>& methods) {
  rt::GameObject& o = d.engine().CreateObject("view" + std::to_string(viewId));
  auto& view = o.AddComponent<rt::NetworkView>();
  view.SetViewId(viewId);
  for (const auto& m : methods)
    view.RegisterRpc(
        m, [&d, m](const rt::RpcArgs& a, const rt::RpcInfo& i) { d.events.push_back("call " + CallText(m, a, i)); });
  return view;
}

/// Streamed state of a test item: a counter as a vector, a rotation and a flag; the reader
/// records what it read.
class CounterState : public rt::Component, public rt::StreamObserver {
 public:
  float counter = 0;
  rt::Quat rotation{1, 0, 0, 0};
  bool flag = false;
  std::vector<float> read;  ///< counters read, in order
  int writes = 0;
  void OnSerializeView(rt::Stream& s, const rt::StreamInfo& info) override {
    if (s.IsWriting()) {
      ++writes;
      counter += 1;
      s.SendNext(rt::Vec3(counter, counter * 2, -counter));
      s.SendNext(rotation);
      s.SendNext(flag);
    } else {
      const rt::Vec3 v = s.ReceiveVec3();
      rotation = s.ReceiveQuat();
      flag = s.ReceiveBool();
      if (s.ok() && v.y == v.x * 2 && info.view) read.push_back(v.x);
    }
  }
};

/// A second streamed block on the same view (written after CounterState's).
class VelocityState : public rt::Component, public rt::StreamObserver {
 public:
  rt::Vec3 velocity{0.0f};
  std::vector<rt::Vec3> read;
  void OnSerializeView(rt::Stream& s, const rt::StreamInfo&) override {
    if (s.IsWriting()) {
      s.SendNext(velocity);
      s.SendNext(velocity * 2.0f);
      s.SendNext(true);
    } else {
      const rt::Vec3 v = s.ReceiveVec3();
      const rt::Vec3 w = s.ReceiveVec3();
      const bool b = s.ReceiveBool();
      if (s.ok() && b && w == v * 2.0f) read.push_back(v);
    }
  }
};

/// Registers the room-object template "Item": a view streaming CounterState then VelocityState,
/// whose receivers record calls of `methods`; each copy's creation is recorded as "item <id>".
inline void RegisterItem(Device& d, const std::vector<std::string>& methods = {}) {
  d.engine().RegisterTemplate("Item", [&d, methods](rt::Engine& e) -> rt::GameObject& {
    rt::GameObject& o = e.CreateObject("Item");
    auto& view = o.AddComponent<rt::NetworkView>();
    auto& counter = o.AddComponent<CounterState>();
    auto& velocity = o.AddComponent<VelocityState>();
    view.AddObserved(counter);
    view.AddObserved(velocity);
    for (const auto& m : methods)
      view.RegisterRpc(
          m, [&d, m](const rt::RpcArgs& a, const rt::RpcInfo& i) { d.events.push_back("call " + CallText(m, a, i)); });
    return o;
  });
}

/// Live room objects named "Item" on a device, by view id.
inline std::vector<rt::NetworkView*> Items(Device& d) {
  std::vector<rt::NetworkView*> out;
  for (rt::NetworkView* v : d.engine().FindAll<rt::NetworkView>())
    if (v->isRoomObject() && !v->gameObject().destroyPending()) out.push_back(v);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->viewId() < b->viewId(); });
  return out;
}

/// The mode key the game builds for two-player rooms.
inline const std::string kModeKey = "QuorbitTypeGamePVPSizeRoom2";

/// Connects with auto-join-lobby off, joins a random room of `key`/`maxPlayers` or creates
/// one, as the game's matchmaking does.
inline void StartMatchmaking(Device& d, const std::string& version = "1.2", const std::string& key = kModeKey,
                             uint8_t maxPlayers = 2) {
  auto& n = d.net();
  n.SetAutoJoinLobby(false);
  d.Keep(n.onConnectedToMaster.Subscribe([&n, key, maxPlayers] {
    // A device that matchmakes again hears this twice: the second finds a join already on its way.
    (void)n.JoinRandomRoom({{key, key}}, maxPlayers, rt::MatchmakingMode::SerialMatching);
  }));
  d.Keep(n.onJoinRandomFailed.Subscribe([&n, key, maxPlayers](rt::NetError, const std::string&) {
    rt::RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.customRoomProperties = {{key, key}};
    o.customRoomPropertiesForLobby = {key};
    (void)n.CreateRoom(o);  // likewise
  }));
  ASSERT_TRUE(n.Connect(version));
}

/// Two devices in one room: `a` created it (master), `b` joined.
inline void MeetInRoom(Device& a, Device& b, uint8_t maxPlayers = 2) {
  StartMatchmaking(a, "1.2", kModeKey, maxPlayers);
  ASSERT_TRUE(PumpUntil({&a}, [&] { return a.net().inRoom(); }));
  StartMatchmaking(b, "1.2", kModeKey, maxPlayers);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.net().inRoom() && a.net().currentRoom()->playerCount() == 2; }));
}

}  // namespace nettest
