/*
 * One relay thread accepts clients on a loopback port, opens an upstream connection for each, and
 * copies bytes both ways while adding them to that link's counts. The sockets belong to that
 * thread until the destructor has joined it. The mutex covers the link list and its counts, which
 * counts() may copy from another thread meanwhile.
 */
#include "tcp_meter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchmeter {

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

/// Writes all of `n` bytes (the peers are on this machine and read promptly).
bool SendAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error return instead of a SIGPIPE that would end the process.
    const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TcpMeter::TcpMeter(uint16_t serverPort) : serverPort_(serverPort) {
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a free one; getsockname reads it back. port_ stays 0 if any step
  // fails.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 16) == 0 &&
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
  // Started last, because Run uses listen_ straight away.
  thread_ = std::thread([this] { Run(); });
}

TcpMeter::~TcpMeter() {
  stop_ = true;
  thread_.join();
  for (auto& l : links_) {
    ::close(l.client);
    ::close(l.upstream);
  }
  ::close(listen_);
}

std::vector<TcpMeter::Counts> TcpMeter::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Counts> out;
  for (const auto& l : links_) out.push_back(l.counts);
  return out;
}

void TcpMeter::Run() {
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    // The listener is entry 0; link k has its client at 1 + 2k and its upstream at 2 + 2k.
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& l : links_) {
        fds.push_back({l.clientDone ? -1 : l.client, POLLIN, 0});  // poll skips a negative one
        fds.push_back({l.upstreamDone ? -1 : l.upstream, POLLIN, 0});
      }
    }
    // The 5 ms timeout bounds how long an idle relay takes to notice stop_.
    if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client >= 0) {
        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in server = Loopback(serverPort_);
        if (::connect(upstream, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
          NoDelay(client);
          NoDelay(upstream);
          std::lock_guard<std::mutex> lock(mutex_);
          // Not in this pass's fds, so it is first polled on the next one; appending leaves
          // earlier links' indices unchanged.
          links_.push_back({client, upstream, false, false, {}});
        } else {
          ::close(client);
          ::close(upstream);
        }
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Undoes the layout above: entry 4 gives link 1, upstream side.
      const size_t link = (i - 1) / 2;
      const bool fromClient = (i - 1) % 2 == 0;
      const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      std::lock_guard<std::mutex> lock(mutex_);
      Link& l = links_[link];
      // Only this direction ends; the opposite one is relayed until its own side finishes.
      if (n <= 0) {
        // One side went: the other hears it as the end of the stream.
        (fromClient ? l.clientDone : l.upstreamDone) = true;
        ::shutdown(fromClient ? l.upstream : l.client, SHUT_WR);
        continue;
      }
      (fromClient ? l.counts.up : l.counts.down) += static_cast<uint64_t>(n);
      (void)SendAll(fromClient ? l.upstream : l.client, buffer.data(), static_cast<size_t>(n));
    }
  }
}

}  // namespace benchmeter
