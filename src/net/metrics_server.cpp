/*
 * Answers scrapes from a single poll loop and formats the text they get. Start opens the socket
 * before it launches the thread, so a failure to bind reaches the caller; Serve then owns every
 * accepted socket until it closes it, and Stop raises the flag, joins, and only then closes the
 * listener. The page function runs inside that loop, so a slow one delays all other connections.
 * AddServerMetrics turns a stats snapshot into samples through MetricsPage::Add, which needs the
 * samples of one name to arrive in a row.
 */
#include "net/metrics_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace net {

namespace {

// One accepted connection. It has no destructor that closes `fd`, so whoever drops an entry must
// close it first.
struct Pending {
  int fd = -1;
  std::chrono::steady_clock::time_point deadline;
  std::string request;
};

bool RequestComplete(const std::string& r) {
  // A blank line ends the request head, with bare line feeds accepted too. The whole text is
  // searched each time because the end mark may be split between two reads.
  return r.find("\r\n\r\n") != std::string::npos || r.find("\n\n") != std::string::npos;
}

// The answer to one request, sent without waiting: the page is small enough for the socket's
// buffer, and a client that does not read it loses the rest.
void Answer(int fd, const std::string& request, const MetricsServer::PageFn& page) {
  std::string body, status;
  // The space or '?' after the path keeps "/metricsfoo" from matching; rfind with position 0 tests
  // the prefix only.
  if (request.rfind("GET /metrics ", 0) == 0 || request.rfind("GET /metrics?", 0) == 0) {
    status = "200 OK";
    body = page();
  } else {
    status = "404 Not Found";
    body = "only GET /metrics is served here\n";
  }
  const std::string all = "HTTP/1.1 " + status +
                          "\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  size_t sent = 0;
  // A send may take only part of the text, so the loop goes on from there. MSG_NOSIGNAL makes a
  // closed peer an error instead of a SIGPIPE that would end the process.
  while (sent < all.size()) {
    const ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

bool MetricsServer::Start(const std::string& bindAddress, uint16_t port, PageFn page) {
  // Starting again replaces the running server; assigning to a thread_ that is still joinable
  // would terminate the program.
  Stop();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Only a numeric IPv4 address is taken: inet_pton does no lookup, so a host name or an empty
  // string makes Start return false.
  if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return false;
  }
  // With port 0 the kernel picks one, and reading the address back is how port() learns it.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  page_ = std::move(page);
  // Reset before the thread starts, since an earlier Stop left it true and Serve would return at
  // once.
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void MetricsServer::Stop() {
  // Makes Stop harmless after a failed Start, before any Start, or when called twice, as the
  // destructor may do.
  if (!thread_.joinable()) return;
  stop_ = true;
  // The listener is closed only after the join; otherwise the loop could poll a descriptor number
  // already reused for something else.
  thread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
}

void MetricsServer::Serve() {
  using Clock = std::chrono::steady_clock;
  std::deque<Pending> open;  // oldest first
  std::vector<pollfd> fds;
  while (!stop_) {
    // Slot 0 is the listener and slot i + 1 belongs to open[i]. That holds only while `open` is
    // unchanged, which is why new connections are accepted after the loop over the old ones.
    fds.assign(1, pollfd{listenFd_, POLLIN, 0});
    for (const Pending& p : open) fds.push_back(pollfd{p.fd, POLLIN, 0});
    // The 50 ms limit bounds how long an idle loop takes to notice stop_ or a passed deadline. A
    // failed poll, such as one a signal interrupted, is tried again.
    if (::poll(fds.data(), fds.size(), 50) < 0) continue;
    const auto now = Clock::now();
    // Requests that came (or connections that closed or ran out of time).
    std::deque<Pending> still;
    for (size_t i = 0; i < open.size(); ++i) {
      Pending& p = open[i];
      bool done = false;
      if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[2048];
        const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
          done = true;
        } else {
          p.request.append(buf, static_cast<size_t>(n));
          // The size is tested after the append, so a request can reach 8192 + 2048 bytes. One
          // that is too long is answered too, judged by its first bytes.
          if (RequestComplete(p.request) || p.request.size() > 8192) {
            Answer(p.fd, p.request, page_);
            done = true;
          }
        }
      }
      if (!done && now >= p.deadline) done = true;  // too slow for a scraper
      if (done) ::close(p.fd);
      else still.push_back(std::move(p));
    }
    open = std::move(still);
    // New connections, all that wait.
    if (fds[0].revents & POLLIN) {
      // The listener does not block, so accept4 fails once the queue is empty and ends the loop.
      for (;;) {
        const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) break;
        if (open.size() >= kMaxOpen) {
          ::close(open.front().fd);
          open.pop_front();
        }
        open.push_back(Pending{c, now + std::chrono::milliseconds(kRequestDeadlineMs), {}});
      }
    }
  }
  for (const Pending& p : open) ::close(p.fd);
}

void MetricsPage::Add(const std::string& name, const std::string& type, const std::string& help, double value,
                      const std::string& labels) {
  // Only the previous name is remembered, so returning to an earlier name would write its header
  // twice. Help is used for the first sample of a run alone, which is why later ones pass "".
  if (name != lastName_) {
    text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    lastName_ = name;
  }
  char v[64];
  // Seventeen digits are enough to restore any double exactly; a whole count such as 1500 still
  // prints as 1500.
  std::snprintf(v, sizeof v, "%.17g", value);
  text_ += name + (labels.empty() ? "" : "{" + labels + "}") + " " + v + "\n";
}

void AddServerMetrics(MetricsPage& page, const RoomServer::Stats& s) {
  page.Add("quorbit_rooms", "gauge", "Rooms open now.", static_cast<double>(s.rooms));
  page.Add("quorbit_clients", "gauge", "Clients connected now.", static_cast<double>(s.clients));
  page.Add("quorbit_connections_total", "counter", "Connections accepted.", static_cast<double>(s.connections));
  page.Add("quorbit_rooms_created_total", "counter", "Rooms made.", static_cast<double>(s.roomsCreated));
  page.Add("quorbit_messages_in_total", "counter", "Messages decoded.", static_cast<double>(s.messagesIn));
  // Forwarded stream messages are counted apart from the rest, so both are added: 100 and 40 show
  // as 140.
  page.Add("quorbit_messages_out_total", "counter", "Messages sent, per receiver.",
           static_cast<double>(s.messagesOut + s.streamForwarded));
  page.Add("quorbit_bytes_in_total", "counter", "Bytes received.", static_cast<double>(s.bytesIn));
  page.Add("quorbit_bytes_out_total", "counter", "Bytes sent.", static_cast<double>(s.bytesOut));
  page.Add("quorbit_drops_total", "counter", "Clients dropped, by cause.", static_cast<double>(s.droppedMalformed),
           "cause=\"malformed\"");
  page.Add("quorbit_drops_total", "counter", "", static_cast<double>(s.droppedFlooding), "cause=\"flooding\"");
  page.Add("quorbit_drops_total", "counter", "", static_cast<double>(s.droppedSilent), "cause=\"silent\"");
  page.Add("quorbit_drops_total", "counter", "", static_cast<double>(s.droppedSlowReader), "cause=\"slow_reader\"");
  page.Add("quorbit_seats_admitted_total", "counter", "Seat reservations admitted.",
           static_cast<double>(s.seatsAdmitted));
  page.Add("quorbit_seats_refused_total", "counter", "Seat claims refused.", static_cast<double>(s.seatsRefused));
  page.Add("quorbit_cheat_reports_total", "counter",
           "Clients whose room master claimed a result they never saw earned.", static_cast<double>(s.cheatReports));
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
  // Metrics are the outer loop so that all doors of one name follow each other and share a header,
  // as Add requires.
  for (const Column& c : columns)
    for (size_t door = 0; door < s.doors.size(); ++door)
      page.Add(c.name, c.type, door == 0 ? c.help : "", c.of(s.doors[door]),
               std::string("door=\"") + RoomServer::DoorName(door) + "\"");
}

}  // namespace net
