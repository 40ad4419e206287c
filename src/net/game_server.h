#pragma once
// A game server: rooms only, on several threads. Each thread runs its own ENet host (ENet stops
// at 4,095 peers a host, and one core at about 100,000 datagrams a second) on consecutive
// ports, with its own rooms; rooms share nothing, so threads never wait for each other. One
// more thread talks to the directory: seat claims, room changes and the hosts' heartbeats, so a
// slow or absent directory never stalls a room in play.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/directory.h"
#include "net/room_server.h"

namespace net {

struct GameServerConfig {
  ServerConfig server;      ///< bind address, first port (0: any free run of ports), limits per host
  size_t threads = 1;       ///< hosts, one per thread
  std::string publicHost;   ///< the address clients are sent to
  uint16_t publicPort = 0;  ///< the first host's public port (0: its bound port); the others follow it
  uint32_t heartbeatMs = 1000;
  uint32_t heartbeatTtlMs = 3000;  ///< the host leaves matchmaking this long after its last heartbeat
};

class GameServer {
 public:
  GameServer(GameServerConfig config, std::shared_ptr<Directory> directory, ServerLogSink log);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  /// Binds every host and starts the threads; false (logged) when a port cannot be bound.
  [[nodiscard]] bool Start();
  /// Takes no new rooms from now on (the directory is told at once); rooms in play go on.
  void BeginDrain();
  /// Tells the clients, leaves the directory and stops every thread.
  void Stop();
  /// Stops without a word to clients or directory (as a killed server would).
  void Kill();

  /// Rooms in play across the hosts (refreshed every few milliseconds).
  [[nodiscard]] size_t rooms() const;
  /// The hosts' bound ports, in thread order.
  [[nodiscard]] std::vector<uint16_t> ports() const;
  /// Each host's WebSocket port, in order (0s without the door).
  [[nodiscard]] std::vector<uint16_t> wsPorts() const;
  /// The hosts' public "host:port", in thread order.
  [[nodiscard]] std::vector<std::string> endpoints() const;
  /// Counters summed over the hosts (a recent snapshot).
  [[nodiscard]] RoomServer::Stats stats() const;
  /// Per host (a recent snapshot).
  [[nodiscard]] std::vector<RoomServer::Stats> hostStats() const;
  /// The directory's last round trip.
  [[nodiscard]] int64_t directoryRttUs() const { return directoryRttUs_.load(); }
  /// True once BeginDrain was called.
  [[nodiscard]] bool draining() const { return draining_.load(); }
  /// True while the directory answers.
  [[nodiscard]] bool directoryReachable() const { return directoryUp_.load(); }

 private:
  class HostLink;
  struct Job;
  void Enqueue(Job job);
  void WorkerLoop();
  void Heartbeat();
  void StopAll(bool polite);

  GameServerConfig config_;
  std::shared_ptr<Directory> directory_;
  ServerLogSink log_;
  std::vector<std::unique_ptr<HostLink>> links_;
  std::vector<std::thread> threads_;
  std::thread worker_;
  std::atomic<bool> stopHosts_{false};
  std::atomic<bool> politeStop_{true};
  std::atomic<bool> draining_{false};
  std::atomic<int64_t> directoryRttUs_{0};
  std::atomic<bool> directoryUp_{false};

  std::mutex jobsMutex_;
  std::condition_variable jobsReady_;
  std::deque<Job> jobs_;
  bool stopWorker_ = false;
  bool removeHostsOnStop_ = true;
};

}  // namespace net
