#pragma once
// Two devices in one process, each an engine with a real room-service client, against a real
// room server on a loopback port of its own. Both engines step with the same frame time; every
// wait is bounded.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match/game_manager.h"
#include "match/object.h"
#include "match/player.h"
#include "net/embedded_server.h"
#include "roomnet/room_network.h"
#include "online/object_online.h"
#include "online/room_network_manager.h"
#include "support/engine_fixture.h"

namespace quorbit::testing {

/// One device: an engine with its own client and memory preferences.
class Device {
 public:
  Device(uint16_t port, const rt::NetworkSimulation& simulation = {}, uint32_t timeoutMs = 5000);
  [[nodiscard]] rt::Engine& engine() { return fixture_->engine(); }
  /// Makes this engine the one the controllers' Instance slots read.
  rt::Engine& Use() {
    engine().MakeCurrent();
    return engine();
  }
  [[nodiscard]] rt::Network& net() { return engine().network(); }
  [[nodiscard]] GameManager& gm();
  [[nodiscard]] Player& side1() { return *gm().player1; }
  [[nodiscard]] Player& side2() { return *gm().player2; }
  [[nodiscard]] Player& local() { return *gm().mainPlayer; }
  /// Every live item, in the engine's order.
  [[nodiscard]] std::vector<Object*> Items();
  /// The live item with this view id, or nullptr.
  [[nodiscard]] Object* ItemByView(int viewId);
  /// The online part of an item.
  [[nodiscard]] static ObjectOnline& Online(Object& item) { return *item.GetComponent<ObjectOnline>(); }
  /// How often a clip was played so far.
  [[nodiscard]] int PlaysOf(const std::string& clip);
  /// Loads "GameplayOnline" now.
  void LoadOnlineScene();
  void Step(float dt);

 private:
  std::unique_ptr<rt::testing::EngineFixture> fixture_;
};

/// A server and two devices.
class TwoDevices {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;

  explicit TwoDevices(const rt::NetworkSimulation& simulation = {});
  /// Each device with its own simulated network.
  TwoDevices(const rt::NetworkSimulation& forA, const rt::NetworkSimulation& forB);
  ~TwoDevices();

  [[nodiscard]] uint16_t port() const { return server_.port(); }
  Device& a() { return *a_; }  ///< the device that starts first (the master client)
  Device& b() { return *b_; }

  /// Paced: every frame also waits until a frame time of wall clock has passed since the last
  /// one, as a headless online run does, so simulated lag and timers keep their real length.
  void SetPaced(bool paced) { paced_ = paced; }
  /// Steps both engines one frame each, `frames` times.
  void Step(int frames = 1);
  /// Steps both until `done` holds (checked before each frame); false after `maxFrames`.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 1200);
  /// The same, bounded by wall-clock seconds (one frame per millisecond at most), for waits on
  /// the network's own timers.
  bool RunUntilReal(const std::function<bool()>& done, double seconds);
  /// Loads the online scene on A, lets it pour its heap alone, then on B; runs until both play.
  bool StartMatch(int maxFrames = 3000);
  /// Steps until both devices agree on every item and table (bounded).
  bool Settle(int maxFrames = 300);
  /// A description of the shared state on one device, for comparing the two.
  [[nodiscard]] std::string SharedState(Device& d);

 private:
  void Pace();

  net::EmbeddedServer server_;
  bool paced_ = false;
  std::chrono::steady_clock::time_point nextFrame_{};
  std::unique_ptr<Device> a_;
  std::unique_ptr<Device> b_;
};

/// The view id of a component's network view (-1 without one).
[[nodiscard]] int ViewOf(const rt::Component* c);
/// The items of an id on one device (both of a pair, while they live).
[[nodiscard]] std::vector<Object*> ItemsWithId(Device& d, int id);
/// The press the item's collider sends when the pointer goes down on it, for `side`.
void PressFor(Object& item, int side);
/// Steps one device alone, one frame per frame time of wall clock (as a paced run does), until
/// `ms` passed: the shared clock is wall time, and the device's own timers keep their length.
void StepAlone(Device& d, int ms);

}  // namespace quorbit::testing
