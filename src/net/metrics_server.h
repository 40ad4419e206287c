#pragma once
// GET /metrics over plain HTTP in the Prometheus text format, on a thread of its own. Only that
// one path is served; every request gets one answer and the connection closes. Connections are
// served side by side, each with a short deadline for its request, so slow or silent ones never
// hold up a scraper; past a bound on open connections the oldest is closed.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "net/room_server.h"

namespace net {

class MetricsServer {
 public:
  /// Builds the page at each request (called on the metrics thread).
  using PageFn = std::function<std::string()>;
  MetricsServer() = default;
  ~MetricsServer() { Stop(); }
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  /// Listens on bindAddress:port (0: any free port); false when it cannot.
  [[nodiscard]] bool Start(const std::string& bindAddress, uint16_t port, PageFn page);
  void Stop();
  [[nodiscard]] uint16_t port() const { return port_; }

  /// A request not complete within this long is closed unanswered.
  static constexpr int kRequestDeadlineMs = 500;
  /// Connections open at once; a new one beyond it closes the oldest.
  static constexpr size_t kMaxOpen = 512;

 private:
  void Serve();
  int listenFd_ = -1;
  uint16_t port_ = 0;
  PageFn page_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

/// Builds a page of Prometheus metrics: one HELP/TYPE header per name, then its samples.
class MetricsPage {
 public:
  /// A counter or gauge sample; `labels` is either empty or like `cause="flooding"`.
  void Add(const std::string& name, const std::string& type, const std::string& help, double value,
           const std::string& labels = "");
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string lastName_;
};

/// The room server's counters under the quorbit_ prefix (rooms, clients, messages and bytes
/// in and out, drops by cause, seats admitted and refused).
void AddServerMetrics(MetricsPage& page, const RoomServer::Stats& s);

}  // namespace net
