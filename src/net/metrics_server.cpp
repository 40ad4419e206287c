#include "net/metrics_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace net {

bool MetricsServer::Start(const std::string& bindAddress, uint16_t port, PageFn page) {
  Stop();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  page_ = std::move(page);
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void MetricsServer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
}

void MetricsServer::Serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // Read the request line within a second; anything slower or larger is not a scraper.
    char buf[2048];
    size_t got = 0;
    for (int waits = 0; waits < 10 && got < sizeof buf - 1; ++waits) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(c, buf + got, sizeof buf - 1 - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      buf[got] = 0;
      if (std::strstr(buf, "\r\n\r\n") || std::strstr(buf, "\n\n")) break;
    }
    buf[got] = 0;
    std::string body, status;
    if (std::strncmp(buf, "GET /metrics ", 13) == 0 || std::strncmp(buf, "GET /metrics?", 13) == 0) {
      status = "200 OK";
      body = page_();
    } else {
      status = "404 Not Found";
      body = "only GET /metrics is served here\n";
    }
    const std::string head = "HTTP/1.1 " + status +
                             "\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string all = head + body;
    size_t sent = 0;
    while (sent < all.size()) {
      const ssize_t n = ::send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::close(c);
  }
}

void MetricsPage::Add(const std::string& name, const std::string& type, const std::string& help, double value,
                      const std::string& labels) {
  if (name != lastName_) {
    text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    lastName_ = name;
  }
  char v[64];
  std::snprintf(v, sizeof v, "%.17g", value);
  text_ += name + (labels.empty() ? "" : "{" + labels + "}") + " " + v + "\n";
}

void AddServerMetrics(MetricsPage& page, const RoomServer::Stats& s) {
  page.Add("quorbit_rooms", "gauge", "Rooms open now.", static_cast<double>(s.rooms));
  page.Add("quorbit_clients", "gauge", "Clients connected now.", static_cast<double>(s.clients));
  page.Add("quorbit_connections_total", "counter", "Connections accepted.", static_cast<double>(s.connections));
  page.Add("quorbit_rooms_created_total", "counter", "Rooms made.", static_cast<double>(s.roomsCreated));
  page.Add("quorbit_messages_in_total", "counter", "Messages decoded.", static_cast<double>(s.messagesIn));
  page.Add("quorbit_messages_out_total", "counter", "Messages sent, per receiver.",
           static_cast<double>(s.messagesOut + s.streamForwarded));
  page.Add("quorbit_bytes_in_total", "counter", "Bytes received.", static_cast<double>(s.bytesIn));
  page.Add("quorbit_bytes_out_total", "counter", "Bytes sent.", static_cast<double>(s.bytesOut));
  page.Add("quorbit_drops_total", "counter", "Clients dropped, by cause.", static_cast<double>(s.droppedMalformed),
           "cause=\"malformed\"");
  page.Add("quorbit_drops_total", "counter", "", static_cast<double>(s.droppedFlooding), "cause=\"flooding\"");
  page.Add("quorbit_drops_total", "counter", "", static_cast<double>(s.droppedSilent), "cause=\"silent\"");
  page.Add("quorbit_drops_total", "counter", "", static_cast<double>(s.droppedSlowReader), "cause=\"slow_reader\"");
  page.Add("quorbit_seats_admitted_total", "counter", "Seat reservations admitted.", static_cast<double>(s.seatsAdmitted));
  page.Add("quorbit_seats_refused_total", "counter", "Seat claims refused.", static_cast<double>(s.seatsRefused));
  // The same, door by door (UDP and WebSocket).
  struct Column {
    const char* name;
    const char* type;
    const char* help;
    double (*of)(const RoomServer::DoorStats&);
  };
  static const Column columns[] = {
      {"quorbit_door_clients", "gauge", "Clients connected now, by door.",
       [](const RoomServer::DoorStats& d) { return static_cast<double>(d.clients); }},
      {"quorbit_door_connections_total", "counter", "Connections accepted, by door.",
       [](const RoomServer::DoorStats& d) { return static_cast<double>(d.connections); }},
      {"quorbit_door_refused_total", "counter", "Connections refused before their handshake completed, by door.",
       [](const RoomServer::DoorStats& d) { return static_cast<double>(d.refused); }},
      {"quorbit_door_drops_total", "counter", "Clients dropped for breaking a rule, by door.",
       [](const RoomServer::DoorStats& d) { return static_cast<double>(d.dropped); }},
      {"quorbit_door_bytes_in_total", "counter", "Bytes received, by door.",
       [](const RoomServer::DoorStats& d) { return static_cast<double>(d.bytesIn); }},
      {"quorbit_door_bytes_out_total", "counter", "Bytes sent, by door.",
       [](const RoomServer::DoorStats& d) { return static_cast<double>(d.bytesOut); }},
  };
  for (const Column& c : columns)
    for (size_t door = 0; door < s.doors.size(); ++door)
      page.Add(c.name, c.type, door == 0 ? c.help : "", c.of(s.doors[door]),
               std::string("door=\"") + RoomServer::DoorName(door) + "\"");
}

}  // namespace net
