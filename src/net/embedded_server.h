#pragma once
// The room server running on a thread of its own inside another process (the game, a test or
// a benchmark): a local or LAN match with no server set up.
#include <atomic>
#include <memory>
#include <thread>

#include "net/room_server.h"

namespace net {

class EmbeddedServer {
 public:
  EmbeddedServer() = default;
  ~EmbeddedServer() { Stop(); }
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  /// Binds and starts the thread; false (logged through `log`) when the port cannot be bound.
  [[nodiscard]] bool Start(ServerConfig config, ServerLogSink log = nullptr);
  /// Tells the clients and stops the thread (nothing happens when not running).
  void Stop();
  /// Stops the thread and closes the socket without telling the clients (a killed server).
  void Kill();
  /// True while the thread runs.
  [[nodiscard]] bool running() const { return thread_.joinable(); }
  /// The port it listens on.
  [[nodiscard]] uint16_t port() const { return port_; }
  /// The WebSocket door's port (0 without one).
  [[nodiscard]] uint16_t wsPort() const { return wsPort_; }
  /// The server's counters (read once the thread has stopped, or approximately while running).
  [[nodiscard]] RoomServer::Stats lastStats() const;

 private:
  void StopThread(bool polite);
  std::unique_ptr<RoomServer> server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> polite_{true};
  uint16_t port_ = 0;
  uint16_t wsPort_ = 0;
  RoomServer::Stats finalStats_;
};

}  // namespace net
