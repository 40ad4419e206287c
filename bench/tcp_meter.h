#pragma once
// Relays TCP between clients and one server on this machine and counts each client's bytes
// both ways: what a WebSocket client sends and gets over the wire (its frames' headers and the
// handshake included, TCP/IP headers not).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace benchmeter {

class TcpMeter {
 public:
  struct Counts {
    uint64_t up = 0, down = 0;
  };

  explicit TcpMeter(uint16_t serverPort);
  ~TcpMeter();
  TcpMeter(const TcpMeter&) = delete;
  TcpMeter& operator=(const TcpMeter&) = delete;

  [[nodiscard]] uint16_t port() const { return port_; }
  /// Counts per client, in the order the clients connected.
  [[nodiscard]] std::vector<Counts> counts() const;

 private:
  struct Link {
    int client = -1, upstream = -1;
    bool clientDone = false, upstreamDone = false;  // that side's stream ended
    Counts counts;
  };
  void Run();

  uint16_t serverPort_;
  uint16_t port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Link> links_;  // only appended to; the relay thread writes the counts under the lock
  std::thread thread_;
};

}  // namespace benchmeter
